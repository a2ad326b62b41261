/*
 * Decodes image files held in memory into pixel levels, or reports their size and format from the
 * header alone. DDS is tested first; after it the leading bytes choose the JPEG, PNG, BMP or TGA
 * path, with TGA as the fallback because it has no signature to match. Each decoder first runs the
 * same header step that serves the information calls, so size limits are applied before its pixel
 * buffer is allocated. The non-DDS decoders deliver one level of tightly packed rows, four bytes a
 * pixel in B, G, R, A order.
 */
#include "platform/ImageFile.h"

#include <cstdio>  // before jpeglib.h, which uses FILE
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
#include <SDL.h>
#include <stb_image.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace platform {

namespace {

// The fixed part of a TGA file. The identification field, the colour map and the pixel data follow
// it in that order.
constexpr uint64_t kTgaHeader = 18;

// The length is tested before each signature, so an empty or very short file falls through to TGA,
// where CheckTgaSize refuses it.
ImageFileKind KindOf(const std::vector<uint8_t>& f) {
  if (f.size() >= 2 && f[0] == 'B' && f[1] == 'M') return kImageBMP;
  if (f.size() >= 2 && f[0] == 0xFF && f[1] == 0xD8) return kImageJPG;
  if (f.size() >= 4 && std::memcmp(f.data(), "\x89PNG", 4) == 0) return kImagePNG;
  return kImageTGA;
}

// Returns false so that a caller can report and leave in one statement; a null error drops the
// text.
bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

// Both readers assemble little-endian values byte by byte, so neither alignment nor the host's
// byte order matters: 34 12 gives 0x1234. U16 returns 32 bits so that U32 can shift its upper half
// without loss.
uint32_t U16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t U32(const uint8_t* p) { return U16(p) | U16(p + 2) << 16; }

// Both limits are needed: 16384 x 4096 is exactly the pixel budget and passes, 16384 x 4097 fails
// although each side is allowed. The sides are checked first, which also keeps the product far
// from overflow. info is written only once the size has passed.
bool CheckInfo(uint64_t w, uint64_t h, bool alpha, ImageFileKind kind, ImageInfo& info, std::string* error) {
  if (w == 0 || h == 0 || w > kMaxImageSide || h > kMaxImageSide) return Fail(error, "bad image size");
  if (w * h > kMaxImagePixels) return Fail(error, "image larger than the pixel budget");
  info.width = UINT(w);
  info.height = UINT(h);
  info.levels = 1;
  info.kind = kind;
  info.format = alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
  return true;
}

// ---- JPEG (libjpeg-turbo) ----

// The library reports errors by calling error_exit, which must not return:
// it jumps back to the reading function. Only plain data lives between the
// setjmp and the jump.
struct JpegErrors {
  // Must stay the first member: the callbacks get a pointer to mgr and cast it to the whole
  // JpegErrors.
  jpeg_error_mgr mgr;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool truncated;
};

// The text is formatted before the jump, into storage that outlives it, so the caller can still
// report it after setjmp returns 1.
void JpegErrorExit(j_common_ptr c) {
  auto* e = reinterpret_cast<JpegErrors*>(c->err);
  c->err->format_message(c, e->message);
  longjmp(e->jump, 1);
}

// At the end of its input libjpeg only warns, supplies an end marker and carries on, so without
// this flag a cut file would decode as if complete. Other messages are dropped.
void JpegMessage(j_common_ptr c, int level) {
  // Warnings are level -1; a file that ends inside its image data is damaged.
  if (level < 0 && c->err->msg_code == JWRN_JPEG_EOF) reinterpret_cast<JpegErrors*>(c->err)->truncated = true;
}

// One decompressor and its error state. ReadHeader must succeed before Decode is called, and the
// object must stay where it is, since d.err points into errors. Each method sets its own jump
// target, because a target is dead once the function that set it has returned.
struct Jpeg {
  jpeg_decompress_struct d;
  JpegErrors errors;
  bool created = false;

  Jpeg() {
    std::memset(&d, 0, sizeof d);
    std::memset(&errors, 0, sizeof errors);
  }
  // created tells whether the library got as far as building its state; before that there is
  // nothing to destroy.
  ~Jpeg() {
    if (created) jpeg_destroy_decompress(&d);
  }
  // Reads the header; false with the library's text.
  bool ReadHeader(const std::vector<uint8_t>& file) {
    // The handlers are installed before the decompressor is created, as creation can itself report
    // an error. jpeg_std_error fills the whole table, so the two replacements have to come after
    // it.
    d.err = jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = JpegErrorExit;
    errors.mgr.emit_message = JpegMessage;
    if (setjmp(errors.jump)) return false;
    jpeg_create_decompress(&d);
    created = true;
    // The library keeps a pointer to the bytes and does not copy them: file must stay alive and
    // unchanged until Decode has finished.
    jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&d, TRUE);
    return true;
  }
  // Decodes into rows of 4 bytes a pixel: B, G, R, X, or C, M, Y, K for
  // four-channel files (converted by the caller).
  bool Decode(uint8_t* out) {
    if (setjmp(errors.jump)) return false;
    // libjpeg turns YCCK into CMYK but not into RGB, so four-channel files are taken as CMYK. BGRX
    // is an extension of libjpeg-turbo.
    const bool cmyk = d.jpeg_color_space == JCS_CMYK || d.jpeg_color_space == JCS_YCCK;
    d.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
    jpeg_start_decompress(&d);
    const size_t row = size_t(d.output_width) * 4;
    // The library advances output_scanline itself, and the row pointer is derived from it, so each
    // row lands at its own place in out.
    while (d.output_scanline < d.output_height) {
      JSAMPROW rows[1] = {out + size_t(d.output_scanline) * row};
      jpeg_read_scanlines(&d, rows, 1);
      if (errors.truncated) return false;
    }
    jpeg_finish_decompress(&d);
    // Finishing reads on to the end marker and may raise the warning as well, so the flag is
    // tested once more.
    return !errors.truncated;
  }
};

// The caller owns j, so that DecodeJpeg can go on decoding from the header read here. JPEG has no
// alpha, hence the fixed false.
bool JpegInfo(Jpeg& j, const std::vector<uint8_t>& file, ImageInfo& info, std::string* error) {
  if (file.size() > 0xFFFFFFFFu) return Fail(error, "file too large");
  if (!j.ReadHeader(file)) return Fail(error, j.errors.message);
  return CheckInfo(j.d.image_width, j.d.image_height, false, kImageJPG, info, error);
}

bool DecodeJpeg(const std::vector<uint8_t>& file, ImageLevels& out, ImageInfo& info, std::string* error) {
  Jpeg j;
  if (!JpegInfo(j, file, info, error)) return false;
  // Allocated outside Decode, so an error jump inside that function passes over no destructor and
  // the buffer is released normally.
  std::vector<uint8_t> px(size_t(info.width) * info.height * 4);
  if (!j.Decode(px.data()))
    return Fail(error, j.errors.truncated ? "the file ends inside its image data" : j.errors.message);
  if (j.d.out_color_space == JCS_CMYK) {
    // Four-channel files are stored inverted (as Adobe writes them): each colour is its channel times K.
    for (size_t i = 0; i < px.size(); i += 4) {
      // All four channels are read before the pixel is overwritten in place. Yellow gives blue,
      // magenta green and cyan red; adding 127 rounds to the nearest value. With y = 200 and k =
      // 128, blue is (25600 + 127) / 255 = 100.
      const unsigned c = px[i], m = px[i + 1], y = px[i + 2], k = px[i + 3];
      px[i] = uint8_t((y * k + 127) / 255);
      px[i + 1] = uint8_t((m * k + 127) / 255);
      px[i + 2] = uint8_t((c * k + 127) / 255);
      px[i + 3] = 255;
    }
  }
  out.format = D3DFMT_X8R8G8B8;
  out.width = info.width;
  out.height = info.height;
  out.levels.clear();
  out.levels.push_back(std::move(px));
  return true;
}

// ---- PNG (libpng's simplified reader, which keeps its error jumps inside) ----

struct Png {
  png_image image;
  Png() {
    std::memset(&image, 0, sizeof image);
    // libpng refuses an image whose version field does not match, so it is set right after the
    // structure is cleared.
    image.version = PNG_IMAGE_VERSION;
  }
  // Releases the reader's state when reading stops after the header; after a finished read there
  // is nothing left to free.
  ~Png() { png_image_free(&image); }
};

bool PngInfo(Png& p, const std::vector<uint8_t>& file, ImageInfo& info, std::string* error) {
  // KindOf looks at four bytes, while the full PNG signature has eight.
  if (file.size() < 8) return Fail(error, "damaged PNG header");
  // The reader keeps pointing at the file's bytes, which must therefore live until
  // png_image_finish_read is done. After this call image.format describes the file itself, so its
  // alpha flag is meaningful.
  if (!png_image_begin_read_from_memory(&p.image, file.data(), file.size())) return Fail(error, p.image.message);
  return CheckInfo(p.image.width, p.image.height, (p.image.format & PNG_FORMAT_FLAG_ALPHA) != 0, kImagePNG, info,
                   error);
}

bool DecodePng(const std::vector<uint8_t>& file, ImageLevels& out, ImageInfo& info, std::string* error) {
  Png p;
  if (!PngInfo(p, file, info, error)) return false;
  // Now the field selects the output layout instead. The change must follow PngInfo, which reads
  // the file's alpha flag from it; info.format keeps that answer.
  p.image.format = PNG_FORMAT_BGRA;
  std::vector<uint8_t> px(size_t(info.width) * info.height * 4);
  // A row stride of 0 means tightly packed rows. No background is needed because alpha is kept in
  // the output.
  if (!png_image_finish_read(&p.image, nullptr, px.data(), 0, nullptr)) return Fail(error, p.image.message);
  out.format = info.format;
  out.width = info.width;
  out.height = info.height;
  out.levels.clear();
  out.levels.push_back(std::move(px));
  return true;
}

// ---- BMP and TGA (stb_image, after our own checks of the header; SDL's
// reader for the run-length bitmaps stb_image refuses) ----

// A run-length bitmap: 8 bits a pixel (compression 1) or 4 (compression 2).
bool IsRunLengthBmp(const std::vector<uint8_t>& f) {
  // A 12-byte header has no compression field, so the bytes at 30 mean something else there. The
  // length test comes first because U32 reads up to byte 33.
  return f.size() >= 34 && U32(&f[14]) != 12 && (U32(&f[30]) == 1 || U32(&f[30]) == 2);
}

// Whether the file can hold the image its header declares: the decoder
// would otherwise allocate the declared size and fill it from nothing.
bool CheckBmpSize(const std::vector<uint8_t>& f, uint64_t fileSize, std::string* error) {
  // 30 bytes reach through the bit count at 28; the compression field at 30 needs the second test
  // below.
  if (f.size() < 30) return Fail(error, "damaged bitmap header");
  const uint64_t offset = U32(&f[10]), header = U32(&f[14]);
  uint64_t w = 0, h = 0, bits = 0, compression = 0;
  if (header == 12) {
    w = U16(&f[18]);
    h = U16(&f[20]);
    bits = U16(&f[24]);
  } else {
    if (f.size() < 34) return Fail(error, "damaged bitmap header");
    w = U32(&f[18]);
    const int32_t sh = int32_t(U32(&f[22]));
    // A negative height marks rows stored top to bottom. Widening before the negation keeps the
    // lowest 32-bit value from overflowing.
    h = sh < 0 ? uint64_t(-int64_t(sh)) : uint64_t(sh);
    bits = U16(&f[28]);
    compression = U32(&f[30]);
  }
  if (w == 0 || h == 0 || w > kMaxImageSide || h > kMaxImageSide) return Fail(error, "bad image size");
  // Run-length data has no size of its own: its decoder stops at the file's end.
  if (compression == 1 || compression == 2) {
    if (bits != (compression == 1 ? 8u : 4u)) return Fail(error, "damaged bitmap header");
    return true;
  }
  // Rows are padded to 4 bytes, but the last may lack its padding. For 5 x 3 pixels of 24 bits,
  // row is 16 and last is 15, so 16 * 2 + 15 = 47 bytes must follow offset.
  const uint64_t row = (w * bits + 31) / 32 * 4, last = (w * bits + 7) / 8;
  if (fileSize < offset + row * (h - 1) + last) return Fail(error, "the file is too small for its image");
  return true;
}

// Having no signature to go by, this check is also where unrecognised data is turned away. Types 1
// to 3 are stored plainly, 9 to 11 are their run-length forms.
bool CheckTgaSize(const std::vector<uint8_t>& f, uint64_t fileSize, std::string* error) {
  if (f.size() < kTgaHeader) return Fail(error, "unknown image format");
  const uint32_t mapType = f[1], type = f[2];
  const bool rle = type >= 9 && type <= 11;
  if (mapType > 1 || !((type >= 1 && type <= 3) || rle)) return Fail(error, "unknown image format");
  // Entries times whole bytes per entry: 256 entries of 24 bits take 768 bytes, and 15-bit entries
  // round up to 2 bytes each.
  const uint64_t mapBytes = mapType ? U16(&f[5]) * ((uint64_t(f[7]) + 7) / 8) : 0;
  const uint64_t w = U16(&f[12]), h = U16(&f[14]), pixelBytes = (uint64_t(f[16]) + 7) / 8;
  if (w == 0 || h == 0 || pixelBytes == 0) return Fail(error, "bad image size");
  // Run-length data holds at least one packet (a count byte and a pixel) for every 128 pixels.
  const uint64_t data = rle ? (w * h + 127) / 128 * (1 + pixelBytes) : w * h * pixelBytes;
  // For 13 x 10 run-length pixels of 24 bits, (130 + 127) / 128 = 2 packets of 4 bytes make 8.
  // This is a lower bound; TgaPacketsComplete walks the real packets.
  if (fileSize < kTgaHeader + f[0] + mapBytes + data) return Fail(error, "the file is too small for its image");
  return true;
}

// Whether the run-length packets of a TGA cover every pixel: the decoder
// would read zeros past the file's end and leave the rest transparent.
bool TgaPacketsComplete(const std::vector<uint8_t>& f) {
  // Relies on CheckTgaSize having passed: the header bytes are read here without a length test.
  const uint64_t mapBytes = f[1] ? U16(&f[5]) * ((uint64_t(f[7]) + 7) / 8) : 0;
  const uint64_t pixelBytes = (uint64_t(f[16]) + 7) / 8;
  uint64_t at = kTgaHeader + f[0] + mapBytes, left = uint64_t(U16(&f[12])) * U16(&f[14]);
  while (left > 0) {
    if (at >= f.size()) return false;
    const uint8_t head = f[at++];
    // The low seven bits hold the count less one, the top bit marks a repeated pixel. With 3-byte
    // pixels, 0x83 covers 4 pixels with 3 bytes and 0x03 covers 4 pixels with 12.
    const uint64_t count = (head & 0x7Fu) + 1, bytes = (head & 0x80) ? pixelBytes : count * pixelBytes;
    if (f.size() - at < bytes) return false;
    at += bytes;
    // A last packet may cover more pixels than remain; the minimum keeps the unsigned count from
    // wrapping.
    left -= std::min(left, count);
  }
  return true;
}

const char* StbReason() { return stbi_failure_reason() ? stbi_failure_reason() : "damaged image"; }

bool DecodeRunLengthBmp(const std::vector<uint8_t>& file, ImageLevels& out, const ImageInfo& info,
                        std::string* error) {
  SDL_RWops* rw = SDL_RWFromConstMem(file.data(), int(file.size()));
  // The 1 hands the stream to SDL, which closes it on failure too. The int size holds because
  // StbInfo has refused larger files.
  SDL_Surface* indexed = rw ? SDL_LoadBMP_RW(rw, 1) : nullptr;
  if (!indexed) return Fail(error, SDL_GetError());
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(indexed, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(indexed);
  if (!argb) return Fail(error, SDL_GetError());
  // ARGB words in memory are B, G, R, A bytes.
  const size_t row = size_t(argb->w) * 4;
  // The surface's pitch may be wider than a row, so rows are copied singly into a packed buffer.
  std::vector<uint8_t> bgra(row * size_t(argb->h));
  for (int y = 0; y < argb->h; ++y)
    std::memcpy(&bgra[row * size_t(y)], static_cast<const uint8_t*>(argb->pixels) + size_t(y) * argb->pitch, row);
  out.format = info.format;
  out.width = UINT(argb->w);
  out.height = UINT(argb->h);
  SDL_FreeSurface(argb);
  out.levels.clear();
  out.levels.push_back(std::move(bgra));
  return true;
}

// `file` may be the head of a file of fileSize bytes.
bool StbInfo(const std::vector<uint8_t>& file, uint64_t fileSize, ImageFileKind kind, ImageInfo& info,
             std::string* error) {
  if (!(kind == kImageBMP ? CheckBmpSize(file, fileSize, error) : CheckTgaSize(file, fileSize, error))) return false;
  if (file.size() > size_t(INT32_MAX)) return Fail(error, "image file too large");
  if (kind == kImageBMP && IsRunLengthBmp(file)) {
    // IsRunLengthBmp has already established the 34 bytes read here. stb_image would refuse such a
    // file, so its header is read directly.
    const int32_t h = int32_t(U32(&file[22]));
    return CheckInfo(U32(&file[18]), h < 0 ? uint64_t(-int64_t(h)) : uint64_t(h), false, kind, info, error);
  }
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_memory(file.data(), int(file.size()), &w, &h, &comp))
    return Fail(error, StbReason());
  // Two components are grey with alpha, four are colour with alpha.
  return CheckInfo(uint64_t(w), uint64_t(h), comp == 2 || comp == 4, kind, info, error);
}

bool DecodeStb(const std::vector<uint8_t>& file, ImageFileKind kind, ImageLevels& out, ImageInfo& info,
               std::string* error) {
  if (!StbInfo(file, file.size(), kind, info, error)) return false;
  if (kind == kImageBMP && IsRunLengthBmp(file)) return DecodeRunLengthBmp(file, out, info, error);
  // StbInfo has limited the type to 1 to 3 or 9 to 11, so 9 and above means run-length data.
  if (kind == kImageTGA && file[2] >= 9 && !TgaPacketsComplete(file)) return Fail(error, "the image data ends early");
  int w = 0, h = 0, comp = 0;
  // The 4 forces RGBA output whatever the file holds, so the loop below can swap red and blue in
  // fixed steps.
  stbi_uc* rgba = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &comp, 4);
  if (!rgba) return Fail(error, StbReason());
  out.format = info.format;
  out.width = UINT(w);
  out.height = UINT(h);
  std::vector<uint8_t> bgra(size_t(w) * h * 4);
  for (size_t i = 0; i < bgra.size(); i += 4) {
    bgra[i] = rgba[i + 2];
    bgra[i + 1] = rgba[i + 1];
    bgra[i + 2] = rgba[i];
    bgra[i + 3] = rgba[i + 3];
  }
  stbi_image_free(rgba);
  out.levels.clear();
  out.levels.push_back(std::move(bgra));
  return true;
}

// The information from the whole file or from its head (fileSize tells the whole size).
bool InfoOf(const std::vector<uint8_t>& file, uint64_t fileSize, ImageInfo& info, std::string* error) {
  // DDS must be tested here because KindOf does not know it and would call it TGA.
  if (IsDDS(file.data(), file.size())) {
    info.kind = kImageDDS;
    if (!ReadDDSInfo(file.data(), file.size(), info.width, info.height, info.format, info.levels, error))
      return false;
    if (uint64_t(info.width) * info.height > kMaxImagePixels) return Fail(error, "image larger than the pixel budget");
    return true;
  }
  switch (const ImageFileKind kind = KindOf(file)) {
    case kImageJPG: {
      Jpeg j;
      return JpegInfo(j, file, info, error);
    }
    case kImagePNG: {
      Png p;
      return PngInfo(p, file, info, error);
    }
    // Of these paths only this one needs fileSize: its checks compare the declared image with the
    // whole file, even when just the head is in memory.
    default: return StbInfo(file, fileSize, kind, info, error);
  }
}

// Enough of a file for the headers of every kind, unless they carry large extras.
constexpr size_t kHeadBytes = 4 * 1024;

}  // namespace

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& out) {
  std::error_code ec;
  // The error_code form reports a missing path as false instead of throwing.
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  if (size < 0) return false;
  out.resize(size_t(size));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(out.data()), size);
  // A file that shrank after its size was taken gives fewer bytes and counts as a failure; out
  // then keeps its new size.
  return in.gcount() == size;
}

bool ReadImageInfo(const std::vector<uint8_t>& file, ImageInfo& info, std::string* error) {
  return InfoOf(file, file.size(), info, error);
}

// Tries the first 4096 bytes, then the whole file if that was not enough. A successful second try
// leaves the first one's message in error, so the text means something only when the result is
// false.
bool ReadImageInfoFromFile(const std::string& path, ImageInfo& info, std::string* error) {
  std::error_code ec;
  const uint64_t size = std::filesystem::is_regular_file(path, ec) ? std::filesystem::file_size(path, ec) : 0;
  std::ifstream in(path, std::ios::binary);
  if (ec || !in) return Fail(error, "cannot open the file");
  std::vector<uint8_t> head(size_t(std::min<uint64_t>(size, kHeadBytes)));
  in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
  if (in.gcount() != std::streamsize(head.size())) return Fail(error, "cannot read the file");
  if (InfoOf(head, size, info, error)) return true;
  // The head was already the whole file, so a second read could tell nothing new.
  if (head.size() == size) return false;
  // Headers beyond the head (large embedded extras): the whole file.
  std::vector<uint8_t> file;
  if (!ReadFileBytes(path, file)) return Fail(error, "cannot read the file");
  return ReadImageInfo(file, info, error);
}

bool DecodeImage(const std::vector<uint8_t>& file, ImageLevels& out, ImageInfo& info, std::string* error) {
  if (IsDDS(file.data(), file.size())) {
    // The header goes first so that the pixel budget is applied before ReadDDS produces the
    // levels.
    if (!ReadImageInfo(file, info, error) || !ReadDDS(file.data(), file.size(), out, error)) return false;
    info = {out.width, out.height, UINT(out.levels.size()), out.format, kImageDDS};
    return true;
  }
  switch (const ImageFileKind kind = KindOf(file)) {
    case kImageJPG: return DecodeJpeg(file, out, info, error);
    case kImagePNG: return DecodePng(file, out, info, error);
    default: return DecodeStb(file, kind, out, info, error);
  }
}

bool DecodeImageViews(const std::vector<uint8_t>& file, ImageLevels& decoded, ImageLevelViews& out, ImageInfo& info,
                      std::string* error) {
  // Cleared first, so a failed call leaves no views from an earlier image.
  out.levels.clear();
  if (IsDDS(file.data(), file.size())) {
    std::vector<size_t> offsets;
    if (!ReadImageInfo(file, info, error) ||
        !ReadDDSLayout(file.data(), file.size(), file.size(), out.width, out.height, out.format, offsets, error))
      return false;
    for (size_t at : offsets) out.levels.push_back(file.data() + at);
    info = {out.width, out.height, UINT(out.levels.size()), out.format, kImageDDS};
    return true;
  }
  if (!DecodeImage(file, decoded, info, error)) return false;
  out.format = decoded.format;
  out.width = decoded.width;
  out.height = decoded.height;
  // These pointers go into decoded's own buffers: changing its levels afterwards leaves the views
  // dangling.
  for (const std::vector<uint8_t>& level : decoded.levels) out.levels.push_back(level.data());
  return true;
}

}  // namespace platform
