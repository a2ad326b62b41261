/*
 * Reads a dialog file into a tree of levels and cues and walks that tree, leaving what the player
 * sees in data_. LoadDialog clears the old dialog, takes HEAD and DIALOG, builds the levels, and
 * only then enters the first level whose condition holds. After that SelectAnswer and
 * JumpToNextDialog move the walk on, and the caller reads the result through GetDialogData.
 * Conditions and code of the elements run as Lua during each step and may call back in. The count
 * in running_ therefore makes LoadDialog refuse while a walk is on the stack, since the walk holds
 * pointers into the tree.
 */
#include "game/ge_dialog.h"

#include <random>
#include <sstream>
#include <string_view>
#include <utility>

#include "core/Errors.h"
#include "core/GameChance.h"
#include "core/LuaAdapter.h"
#include "core/LuaEval.h"
#include "core/logFile.h"
#include "core/misc.h"
#include "platform/FileNames.h"
#include "platform/MappedFile.h"

namespace {

// The lines of a text file, without line ends; false when it cannot be read
// or is no regular file (a pipe would hold the game).
bool ReadLines(const std::string& path, std::vector<std::string>& lines) {
  platform::MappedFile file;
  if (!file.Open(path, nullptr)) return false;
  std::string_view text(reinterpret_cast<const char*>(file.Data()), file.Size());
  // "a\nb\n" and "a\nb" both give two lines: a final line end adds no blank line, and a last line
  // without one is still kept.
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return true;
}

// The file of the dialog folder (any letter case, "/" or "\"); false when
// there is none or the name leads out of the folder.
bool DialogFile(const std::string& folder, const std::string& name, std::string& path) {
  return !name.empty() && platform::ResolveFileNoCase(folder, name, path);
}

// The lines of a dialog-folder file, or none.
std::vector<std::string> DialogFileLines(const std::string& folder, const std::string& name) {
  std::vector<std::string> lines;
  std::string path;
  // The result of the read is dropped, so callers cannot tell a missing file from an empty one;
  // both mean "no lines".
  if (DialogFile(folder, name, path)) ReadLines(path, lines);
  return lines;
}

std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t");
  // A string of blanks only must stop here: substr throws when it starts at npos.
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// The random lines of the RANDOM files follow the game's chance.
std::mt19937& DialogRandom() {
  static GameGenerator<std::mt19937> rng(0xD1A1);
  return rng();
}

// Counts a public call walking the dialog while it lives.
class Running {
 public:
  // A count and not a flag: when a script inside SelectAnswer calls JumpToNextDialog, it goes 1, 2
  // and back to 1, so the outer walk still counts as running. The destructor covers every early
  // return.
  explicit Running(int& depth) : depth_(depth) { ++depth_; }
  ~Running() { --depth_; }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

 private:
  int& depth_;
};

}  // namespace

// The comparison is exact and the reader stores names in upper case, so attr must be given in
// upper case. Of duplicate attributes the first wins.
std::string TDialogTag::Attribute(const std::string& attr) const {
  for (const auto& [n, v] : attributes)
    if (n == attr) return v;
  return "";
}

TDialogTagReader::TDialogTagReader(std::vector<std::string> lines, std::string dialogName)
    : lines_(std::move(lines)), dialogName_(std::move(dialogName)) {}

// Several tags may share a line: rest_ keeps the unread tail between calls, and restValid_ tells
// whether it is still worth searching before a new line is taken.
bool TDialogTagReader::Next(TDialogTag& tag) {
  for (;;) {
    if (!restValid_) {
      if (line_ >= lines_.size()) return false;
      rest_ = lines_[line_++];
      // The cut comes before the search for tags, so "//" ends the line even inside a quoted value
      // or a script.
      if (const size_t c = rest_.find("//"); c != std::string::npos) rest_.erase(c);
      restValid_ = true;
    }
    const size_t lt = rest_.find('<'), gt = rest_.find('>');
    // A tag must open and close on one line. What is left of a line without such a pair is
    // dropped, and so is text before the "<".
    if (lt == std::string::npos || gt == std::string::npos || gt < lt) {
      restValid_ = false;
      continue;
    }
    const std::string text = rest_.substr(lt + 1, gt - lt - 1);
    const std::string after = rest_.substr(gt + 1);
    tag = TDialogTag{};
    const size_t space = text.find(' ');
    tag.name = UpperCase(text.substr(0, space));
    // Attributes: NAME="value", one space apart.
    bool cut = false;
    // For CUE LABEL="A1" TYPE="x" the scan starts at 4, finds =" at 9 and the closing quote at 13,
    // stores LABEL as A1 and goes on at 15, the T of TYPE.
    for (size_t pos = space == std::string::npos ? text.size() : space + 1; pos < text.size();) {
      const size_t eq = text.find("=\"", pos);
      if (eq == std::string::npos) break;
      const size_t close = text.find('"', eq + 2);
      if (close == std::string::npos) {
        WriteLog("Ошибка синтаксиса диалога " + dialogName_ + ". Ошибка в описании параметра тега");
        // The tag is still handed out, with the attributes read so far; it is up to the caller to
        // test malformed.
        tag.malformed = true;
        break;
      }
      std::string attr = UpperCase(text.substr(pos, eq - pos));
      std::string value = text.substr(eq + 2, close - eq - 2);
      // Upper case lets labels, jumps and types match however the file writes them. INCLUDES keeps
      // its case because its parts are passed to a script. AUTH becomes lower case, so a speaker's
      // key in INCLUDES matches a level only when written in lower case.
      if (attr != "INCLUDES") value = UpperCase(value);
      if (attr == "AUTH") value = LowerCase(value);
      if (tag.attributes.size() < kDialogMaxAttributes)
        tag.attributes.emplace_back(std::move(attr), std::move(value));
      else
        cut = true;
      // Steps over the closing quote and the one space after it; a second space would become part
      // of the next attribute's name.
      pos = close + 2;
    }
    if (cut)
      WriteLog("Dialog " + dialogName_ + ": tag <" + tag.name + "> has more than " +
               std::to_string(kDialogMaxAttributes) + " attributes; the rest are dropped");
    // Content: to the next "<" of the line; a script runs to its "</SCRIPT>".
    if (tag.name == "SCRIPT") {
      // Script code may itself hold "<", so it does not end there as other content does. Only the
      // first "</" is tested; if it is not the closing tag, the script takes the whole rest of the
      // line.
      const size_t end = after.find("</");
      if (end != std::string::npos && UpperCase(after.substr(end, 9)) == "</SCRIPT>") {
        tag.content = after.substr(0, end);
        rest_ = after.substr(end + 9);
      } else {
        tag.content = after;
        rest_.clear();
      }
    } else {
      const size_t next = after.find('<');
      tag.content = after.substr(0, next);
      // The tail keeps its "<", so the next call finds that tag at once.
      rest_ = next == std::string::npos ? std::string() : after.substr(next);
    }
    return true;
  }
}

// In "Hi [NAME]!" the brackets stand at 3 and 8: "Hi " is copied, DialogVar is asked for NAME, and
// the scan goes on at 9, leaving "!" for the final append.
std::string ReplaceDialogVars(const std::string& text) {
  std::string out;
  size_t pos = 0;
  for (;;) {
    const size_t open = text.find('[', pos), close = text.find(']', pos);
    if (open == std::string::npos || close == std::string::npos || close < open) break;
    out.append(text, pos, open - pos);
    out += ScriptFunctionText("DialogVar", std::string_view(text).substr(open + 1, close - open - 1));
    pos = close + 1;
  }
  out.append(text, pos, std::string::npos);
  return out;
}

TGameDialog::TGameDialog() = default;
TGameDialog::~TGameDialog() = default;

// current_ and the answers in data_ point into the tree, so they must be reset together with it.
// running_ stays as it is, because LoadDialog has already counted itself when it calls this.
void TGameDialog::Clear() {
  name_ = "NoName";
  author_ = "unknow";
  levels_.children.clear();
  answerLevels_.children.clear();
  library_.clear();
  npcs_.clear();
  current_ = nullptr;
  data_ = TDialogData{};
  chosenType_.clear();
}

int TGameDialog::LoadDialog(const std::string& file, const std::string& first, const std::string& second) {
  // Tested before this call counts itself, or each load would refuse itself.
  if (running_ > 0) {
    WriteLog("TGameDialog.LoadDialog: " + file + " is not loaded from a script of the running dialog " + name_);
    return kDialogBusy;
  }
  Running running(running_);
  // The old dialog is gone from here on, even when the new file turns out to be missing.
  Clear();
  std::string path;
  std::vector<std::string> lines;
  if (!DialogFile(folder_, file, path) || !ReadLines(path, lines)) {
    WriteLog("Ошибка загрузки файла диалога. Файл не найден");
    return kDialogFileMissing;
  }
  TDialogTagReader r(std::move(lines), name_);
  TDialogTag tag;
  // 1. HEAD, first.
  if (!r.Next(tag) || tag.malformed || tag.name != "HEAD") {
    WriteLog("Ошибка загрузки файла диалога. Файл не содержит тег <HEAD>");
    return kDialogNoHead;
  }
  if (std::string n = tag.Attribute("NAME"); !n.empty()) name_ = n;
  if (std::string a = tag.Attribute("AUTH"); !a.empty()) author_ = a;
  r.SetDialogName(name_);
  // 2. DIALOG with the speakers.
  if (!r.Next(tag) || tag.malformed || tag.name != "DIALOG") {
    WriteLog("Ошибка загрузки файла диалога. Файл не содержит тег <DIALOG>");
    return kDialogNoDialogTag;
  }
  // INCLUDES is seen only as the first attribute. When an entry is bad the load stops with
  // kDialogLoaded but without levels, so there are no answers to show.
  if (!tag.attributes.empty() && tag.attributes.front().first == "INCLUDES" &&
      !ReadIncludes(file, tag.attributes.front().second, first, second))
    return kDialogLoaded;
  // 3. Levels, answer levels and, last, the library.
  while (r.Next(tag)) {
    // A malformed tag is passed over here, while a malformed HEAD or DIALOG refuses the file.
    if (tag.malformed) continue;
    if (tag.name == "LEVEL" || tag.name == "ANSWERS") {
      if (!ReadLevel(r, tag.name == "LEVEL" ? &levels_ : &answerLevels_, tag, 1)) {
        WriteLog("Dialog file " + file + ": levels nested deeper than " + std::to_string(kDialogMaxDepth) +
                 "; the file is not loaded");
        // ReadLevel hangs each level into the tree before reading its contents, so a refusal
        // leaves a partial tree to drop.
        Clear();
        return kDialogNoDialogTag;
      }
    } else if (tag.name == "LIBRARY") {
      // This loop runs to the end of the file: a level placed after LIBRARY is not read.
      while (r.Next(tag))
        if (!tag.malformed && tag.name == "SCRIPT")
          library_.push_back({tag.content, tag.Attribute("TYPE"), tag.Attribute("SRC"), tag.Attribute("LABEL")});
    }
  }
  // Entering waits for the whole file, since the first cue may already jump to a later label or
  // use a library script.
  Enter(levels_);
  return kDialogLoaded;
}

bool TGameDialog::ReadIncludes(const std::string& file, const std::string& list, const std::string& first,
                               const std::string& second) {
  // Each entry with where the text of the list after it starts; the last has
  // none. Entries past the most kept are not even cut out of the list.
  struct Entry {
    std::string text;
    size_t rest = 0;
    bool last = false;
  };
  std::vector<Entry> entries;
  // Collects up to one entry more than the limit; the 22nd serves only to show that there are too
  // many.
  for (size_t pos = 0; entries.size() <= kDialogMaxNPCs;) {
    const size_t comma = list.find(',', pos);
    const bool last = comma == std::string::npos;
    if (std::string e = Trim(list.substr(pos, last ? std::string::npos : comma - pos)); !e.empty())
      entries.push_back({std::move(e), last ? list.size() : comma + 1, last});
    if (last) break;
    pos = comma + 1;
  }
  if (entries.size() > kDialogMaxNPCs) {
    WriteLog("Dialog " + name_ + ": more than " + std::to_string(kDialogMaxNPCs) +
             " speakers in INCLUDES; the rest are dropped");
    entries.resize(kDialogMaxNPCs);
  }
  for (const Entry& entry : entries) {
    const std::string& e = entry.text;
    TDialogNPC npc;
    // An entry is either "key", which takes the parameters given to LoadDialog, or
    // "key=first.second": "guard=12.3" gives key guard, first 12 and second 3, split at the first
    // dot after the "=".
    if (const size_t eq = e.find('='); eq == std::string::npos) {
      npc.key = e;
      npc.first = first;
      npc.second = second;
    } else {
      const size_t dot = e.find('.', eq + 1);
      if (dot == std::string::npos) {
        ReportError("function TGameDialog.LoadDialog fault - wrong NPC data in script " + file +
                        ". Check tag \"<dialog includes=" + list + ">\"",
                    "mhl");
        return false;
      }
      npc.key = e.substr(0, eq);
      npc.first = e.substr(eq + 1, dot - eq - 1);
      npc.second = e.substr(dot + 1);
    }
    // The script must answer exactly three parts, in the order name, head, duty.
    const std::vector<std::string> face =
        SplitCaretList(ScriptFunctionText("getPersFace", npc.first, npc.second));
    if (face.size() != 3) {
      ReportError(entry.last ? "function TGameDialog.LoadDialog fault: invalid NPC data -" + e
                             : "function TGameDialog.LoadDialog fault: invalid NPC data or \"getPersFace\" fault - " +
                                   list.substr(entry.rest),
                  "mhl");
      return false;
    }
    npc.name = face[0];
    npc.head = face[1];
    npc.duty = face[2];
    npcs_.push_back(std::move(npc));
  }
  return true;
}

bool TGameDialog::ReadLevel(TDialogTagReader& r, TDialogElement* parent, const TDialogTag& levelTag, int depth) {
  // Levels directly under a root have depth 1, so the 101st nested level is refused.
  if (depth > kDialogMaxDepth) return false;
  auto owned = std::make_unique<TDialogElement>();
  TDialogElement* level = owned.get();
  level->kind = TDialogElement::kLevel;
  level->parent = parent;
  level->label = levelTag.Attribute("LABEL");
  level->auth = levelTag.Attribute("AUTH");
  // The raw pointer stays good after the move: the element lives on the heap, and growth of the
  // vector moves only the owning pointers.
  parent->children.push_back(std::move(owned));
  TDialogElement* cue = nullptr;
  bool levelScripts = true;  // scripts before the first cue belong to the level
  TDialogTag tag;
  // A level not closed ends with the file.
  while (r.Next(tag)) {
    if (tag.malformed) continue;
    // Any tag starting with "/" closes the level, whatever its name. A "</SCRIPT>" on the script's
    // own line is used up by the reader; on a later line it would end the level here.
    if (!tag.name.empty() && tag.name[0] == '/') return true;
    if (tag.name == "CUE") {
      auto c = std::make_unique<TDialogElement>();
      c->kind = TDialogElement::kCue;
      c->parent = level;
      c->label = tag.Attribute("LABEL");
      c->jump = tag.Attribute("JUMP");
      c->defaultFile = tag.Attribute("DEFAULT");
      c->at = tag.Attribute("AT");
      c->type = tag.Attribute("TYPE");
      c->text = tag.content;
      cue = c.get();
      level->children.push_back(std::move(c));
      levelScripts = false;
    } else if (tag.name == "SCRIPT") {
      // A script after a nested level belongs to the cue that holds that level, because cue still
      // points to it.
      TDialogScript s{tag.content, tag.Attribute("TYPE"), tag.Attribute("SRC"), tag.Attribute("LABEL")};
      (levelScripts || !cue ? level : cue)->scripts.push_back(std::move(s));
    } else if (tag.name == "LEVEL") {
      if (!cue) {
        // A nested level belongs to a cue: one before any cue has no place.
        WriteLog("Dialog " + name_ + ": level " + tag.Attribute("LABEL") + " comes before any cue and is skipped");
        // The level is read into a throwaway parent so that its tags, up to its closing one, are
        // not taken for content of the outer level.
        TDialogElement discard;
        if (!ReadLevel(r, &discard, tag, depth + 1)) return false;
        continue;
      }
      if (!ReadLevel(r, cue, tag, depth + 1)) return false;
      levelScripts = false;
    }
  }
  return true;
}

// The library is searched before the folder, and the script's own code comes last, so it can use
// what the shared code defines. Lua takes "\r" as a line end, which keeps a "--" comment in one
// line from swallowing the next.
std::string TGameDialog::ScriptText(const TDialogScript& s) const {
  std::string text;
  if (!s.src.empty()) {
    bool inLibrary = false;
    for (const TDialogScript& lib : library_)
      if (lib.label == s.src) {
        text = lib.code + "\r";
        inLibrary = true;
        break;
      }
    if (!inLibrary)
      for (const std::string& line : DialogFileLines(folder_, s.src)) text += line + "\r";
  }
  return text + s.code;
}

// The result means something only for a condition; other scripts are run and give false.
bool TGameDialog::RunScript(const TDialogScript& s) {
  const std::string text = ScriptText(s);
  if (!s.IsCondition()) {
    if (LuaMachine()) LuaMachine()->RunCommand(text);
    return false;
  }
  // The bare words are answered without Lua. They are compared with the script's own code, so its
  // src plays no part in that case.
  if (s.code == "TRUE") return true;
  if (s.code == "FALSE") return false;
  return EvalLuaBool(text);
}

// Only the first condition of an element counts, and an element without one is open.
bool TGameDialog::Condition(const TDialogElement& e) {
  for (const TDialogScript& s : e.scripts)
    if (s.IsCondition()) return RunScript(s);
  return true;
}

void TGameDialog::RunScripts(const TDialogElement& e) {
  // A script may load another dialog: the element's scripts are copied first.
  const std::vector<TDialogScript> scripts = e.scripts;
  for (const TDialogScript& s : scripts)
    if (!s.IsCondition()) RunScript(s);
}

std::string TGameDialog::Text(TDialogElement& e) {
  // A cue without a DEFAULT file gets no lines here and keeps its own text.
  std::vector<std::string> lines = DialogFileLines(folder_, e.defaultFile);
  if (!lines.empty() && lines.front().find("RANDOM") != std::string::npos) {
    // Every further line is a possible text, a blank one too.
    lines.erase(lines.begin());
    if (lines.size() > kDialogMaxRandomLines) {
      WriteLog("Dialog " + name_ + ": RANDOM file " + e.defaultFile + " has more than " +
               std::to_string(kDialogMaxRandomLines) + " lines; the rest are dropped");
      lines.resize(kDialogMaxRandomLines);
    }
    // The draw is made anew on each call and overwrites the cue's text. A file of RANDOM and three
    // more lines draws from 0 to 2.
    if (!lines.empty())
      e.text = lines[std::uniform_int_distribution<size_t>(0, lines.size() - 1)(DialogRandom())];
  }
  return ReplaceDialogVars(e.text);
}

// Takes the first child level whose condition holds and ignores the rest; when none holds, data_
// stays unchanged. A level without auth holds the player's answers, one with auth a speaker's
// lines.
void TGameDialog::Enter(TDialogElement& e) {
  for (const auto& child : e.children) {
    TDialogElement& c = *child;
    if (!Condition(c)) continue;
    // The level's code runs before the conditions of its cues are tested, so it can set what they
    // ask for.
    RunScripts(c);
    if (c.auth.empty()) {
      ListAnswers(c);
    } else if (!c.children.empty()) {
      ShowFrom(*c.children.front());
    } else {
      WriteLog("Dialog " + name_ + ": speaker level " + c.label + " has no cues");
      data_.answers.clear();
    }
    return;
  }
}

void TGameDialog::ShowFrom(TDialogElement& cue) {
  TDialogElement& level = *cue.parent;
  bool from = false;
  for (const auto& c : level.children) {
    from = from || c.get() == &cue;
    if (from && Condition(*c)) return Show(*c);
  }
  // When no cue from the given one on is open, the last is shown whatever its condition says, so
  // the speaker always has a line. With A, B, C and a start at B, a closed B and C still show C,
  // and A is not tried.
  Show(*level.children.back());
}

// The answer keeps the cue, and a non-empty type makes SelectAnswer look in the answer levels
// instead of ending.
void TGameDialog::EndAnswer(TDialogElement& cue, const std::string& type) {
  data_.answers.clear();
  data_.answers.push_back({kDialogEnd, &cue, type});
}

// The order matters: the cue's code runs before its text is built, so values it sets can appear
// through DialogVar.
void TGameDialog::Show(TDialogElement& cue) {
  current_ = &cue;
  // 1. Its code.
  RunScripts(cue);
  // 2. The speaker of its level.
  const std::string& auth = cue.parent->auth;
  // When no speaker has the level's key, the previous one stays in data_.
  for (const TDialogNPC& npc : npcs_)
    if (npc.key == auth) {
      data_.npc = npc;
      break;
    }
  // 3. The line.
  data_.cue = Text(cue);
  // 4. The answers.
  if (!cue.jump.empty()) {
    TDialogElement* target = FindLabel(cue.jump);
    if (!target) {
      WriteLog("Dialog " + name_ + ": the jump of a cue leads to the missing label " + cue.jump);
      return EndAnswer(cue, cue.type);
    }
    // A jump to a cue is judged by the level that holds it. Answers are listed at once under the
    // current line, but a speaker's level waits behind the "next" answer, and SelectAnswer makes
    // the jump.
    TDialogElement& level = target->kind == TDialogElement::kLevel ? *target : *target->parent;
    if (!level.auth.empty()) {
      data_.answers.clear();
      data_.answers.push_back({kDialogNext, &cue, cue.type});
      return;
    }
    return ListAnswers(level);
  }
  if (!cue.children.empty()) {
    for (const auto& child : cue.children) {
      if (!Condition(*child)) continue;
      if (child->auth.empty()) return ListAnswers(*child);
      data_.answers.clear();
      // The type is left empty so that SelectAnswer goes on to the nested levels through Enter,
      // which tests their conditions again at that time.
      data_.answers.push_back({kDialogNext, &cue, ""});
      return;
    }
  }
  EndAnswer(cue, cue.type);
}

void TGameDialog::AddAnswer(TDialogAnswer answer) {
  // The 22nd answer writes the log line and later ones are dropped silently, until ListAnswers
  // resets the flag for a new list.
  if (data_.answers.size() < kDialogMaxAnswers) {
    data_.answers.push_back(std::move(answer));
  } else if (!answersCut_) {
    answersCut_ = true;
    WriteLog("Dialog " + name_ + ": more than " + std::to_string(kDialogMaxAnswers) +
             " answers; the rest are dropped");
  }
}

// Replaces only the answers: the speaker and the line shown before stay in data_.
void TGameDialog::ListAnswers(TDialogElement& level) {
  data_.answers.clear();
  answersCut_ = false;
  for (const auto& child : level.children) {
    TDialogElement& cue = *child;
    if (!Condition(cue)) continue;
    std::vector<std::string> lines = DialogFileLines(folder_, cue.defaultFile);
    // With a NORMAL file the cue stands for the answers in it, and its own text is not listed.
    if (lines.empty() || UpperCase(lines.front()).find("NORMAL") == std::string::npos) {
      AddAnswer({Text(cue), &cue, cue.type});
      continue;
    }
    // The general answers: a CUE with its type and text, then its condition.
    lines.erase(lines.begin());
    for (const std::string& line : lines) {
      // Each line gets its own reader, so both tags must stand on it: <CUE
      // TYPE="BYE">Goodbye<SCRIPT TYPE="CONDITION">TRUE</SCRIPT> gives the answer Goodbye of type
      // BYE.
      TDialogTagReader r({line}, name_);
      TDialogTag cueTag, scriptTag;
      if (!r.Next(cueTag) || cueTag.name != "CUE" || !r.Next(scriptTag) || scriptTag.name != "SCRIPT") continue;
      const TDialogScript s{scriptTag.content, scriptTag.Attribute("TYPE"), scriptTag.Attribute("SRC"),
                            scriptTag.Attribute("LABEL")};
      // A general answer needs a condition that holds. It has no element, so its type alone tells
      // SelectAnswer where to go.
      if (s.IsCondition() && RunScript(s)) AddAnswer({cueTag.content, nullptr, cueTag.Attribute("TYPE")});
    }
  }
}

bool TGameDialog::SelectAnswer(int index) {
  Running running(running_);
  if (index < 0 || index >= static_cast<int>(data_.answers.size())) return false;
  // Copied because the scripts and Show below may replace the list it comes from.
  const TDialogAnswer answer = data_.answers[index];
  // 1.
  current_ = answer.element;
  if (!answer.element && answer.type.empty()) return false;
  // 2.
  if (answer.element) RunScripts(*answer.element);
  // 3. A typed answer goes on at the speaker's answer level.
  if (!answer.type.empty()) {
    // Set before the cue is shown, so its scripts already run with the new choice in place.
    chosenType_ = answer.type;
    for (const auto& level : answerLevels_.children) {
      if (level->auth != data_.npc.key) continue;
      // Matched by AT alone: the cue's condition is not asked. Only the first answer level of the
      // speaker is searched.
      for (const auto& cue : level->children)
        if (cue->at == answer.type) {
          Show(*cue);
          return true;
        }
      break;
    }
    // The dialog goes on, though its speaker has no cue for the answer.
    WriteLog("Dialog " + name_ + ": no answer cue AT " + answer.type + " for " + data_.npc.key);
    return true;
  }
  // 4.
  TDialogElement& e = *answer.element;
  // A jump goes before nested levels, and a missing label ends the dialog with false.
  if (!e.jump.empty()) return JumpToNextDialog(e.jump) == 1;
  if (!e.children.empty()) {
    Enter(e);
    return true;
  }
  // Without type, jump or nested levels there is nothing to go on to: the dialog has ended.
  return false;
}

// Walks the tree in file order with its own stack: children are pushed in reverse so the first is
// popped first. The first match wins for a duplicate label, and the answer levels are not
// searched.
TDialogElement* TGameDialog::FindLabel(const std::string& label) {
  const std::string wanted = UpperCase(label);
  std::vector<TDialogElement*> stack;
  for (auto it = levels_.children.rbegin(); it != levels_.children.rend(); ++it) stack.push_back(it->get());
  while (!stack.empty()) {
    TDialogElement* e = stack.back();
    stack.pop_back();
    if (e->label == wanted) return e;
    for (auto it = e->children.rbegin(); it != e->children.rend(); ++it) stack.push_back(it->get());
  }
  return nullptr;
}

int TGameDialog::JumpToNextDialog(const std::string& label) {
  Running running(running_);
  TDialogElement* target = FindLabel(label);
  // A missing label leaves the line and answers on show as they were.
  if (!target) {
    ReportError("TGameDialog.JumpToNextDialog fault - label not found: \"" + label + "\". Check script " + name_,
                "mhl");
    return 0;
  }
  // A jump passes by the condition and scripts of the level itself; only those of its cues count.
  // A cue among the player's answers brings up its whole level, while a speaker's cue is where the
  // search for an open one starts.
  if (target->kind == TDialogElement::kLevel) {
    if (target->auth.empty()) {
      ListAnswers(*target);
    } else if (!target->children.empty()) {
      ShowFrom(*target->children.front());
    } else {
      WriteLog("Dialog " + name_ + ": speaker level " + target->label + " has no cues");
      data_.answers.clear();
    }
  } else if (!target->parent->auth.empty()) {
    ShowFrom(*target);
  } else {
    ListAnswers(*target->parent);
  }
  return 1;
}

// Returns the pointer by reference so that start-up code can set it; until then it is null.
TGameDialog*& GameDialog() {
  static TGameDialog* d = nullptr;
  return d;
}
