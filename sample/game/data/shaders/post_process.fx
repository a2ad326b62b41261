// Screen-space techniques of the post effects. Each technique reads the
// texture coordinate vTex0, samples texture stage n with sample<n>(uv) and
// leaves its colour in `current`. The engine binds the source to stage 0
// (and a second source to stage 1 for merge_2 and bloom_add); the noise is
// on stage 2.

parameter texture g_txNoise 4 sampler 2
// 1 / (target width - 0.5), 1 / (target height - 0.5) of the target drawn.
parameter float2 vInvSourceSize 8
// 13 horizontal offsets of -6 to 6 texels of the blur and bloom targets.
parameter float2 PixelKernel 104
// The four neighbours of a texel: left, right, up, down.
parameter float2 Pixels 32
// 0 to 0.99, moving with the clock: shifts the film grain.
parameter float ftime 4
// The strength of the radial blur, 0 (none) to 5; the scripts set it.
parameter float radian_blur_power 4

technique copy
  current = sample0(vTex0.xy);
end

// Eight samples along the line to the screen centre, a step of a
// hundredth of the way at the full power of 5; at power 0 a plain copy.
technique radian_blur
  vec2 toCentre = vec2(0.5) - vTex0.xy;
  float stride = 0.002 * radian_blur_power;
  vec4 sum = vec4(0.0);
  for (int i = 0; i < 8; ++i) sum += sample0(vTex0.xy + toCentre * (float(i) * stride));
  current = sum / 8.0;
end

// A warm photo filter with a faint moving film grain.
technique fotofilter
  vec4 c = sample0(vTex0.xy);
  float grain = sample2(fract(vTex0.xy * 4.0 + vec2(ftime))).r - 0.5;
  current = vec4(c.rgb * vec3(1.06, 1.0, 0.9) + vec3(grain * 0.03), c.a);
end

// Twice the texel less the mean of its four neighbours.
technique sharp
  vec4 c = sample0(vTex0.xy);
  vec4 n = sample0(vTex0.xy + Pixels(0)) + sample0(vTex0.xy + Pixels(1)) +
           sample0(vTex0.xy + Pixels(2)) + sample0(vTex0.xy + Pixels(3));
  current = vec4(c.rgb * 2.0 - n.rgb * 0.25, c.a);
end

// Binomial weights of 13 taps (the sum of C(12, k) is 4096).
technique hblur
  const float w[13] = float[13](1.0, 12.0, 66.0, 220.0, 495.0, 792.0, 924.0, 792.0, 495.0, 220.0, 66.0, 12.0, 1.0);
  vec4 sum = vec4(0.0);
  for (int i = 0; i < 13; ++i) sum += sample0(vTex0.xy + PixelKernel(i)) * (w[i] / 4096.0);
  current = sum;
end

technique vblur
  const float w[13] = float[13](1.0, 12.0, 66.0, 220.0, 495.0, 792.0, 924.0, 792.0, 495.0, 220.0, 66.0, 12.0, 1.0);
  vec4 sum = vec4(0.0);
  for (int i = 0; i < 13; ++i) sum += sample0(vTex0.xy + vec2(0.0, float(i - 6) * vInvSourceSize.y)) * (w[i] / 4096.0);
  current = sum;
end

// Half the sharp picture, half the blurred one.
technique merge_2
  current = mix(sample0(vTex0.xy), sample1(vTex0.xy), 0.5);
end

// What is brighter than 0.7, stretched to the full range.
technique brightpass
  vec4 c = sample0(vTex0.xy);
  current = vec4(max(c.rgb - vec3(0.7), vec3(0.0)) / 0.3, 1.0);
end

technique hbloom
  const float w[13] = float[13](1.0, 12.0, 66.0, 220.0, 495.0, 792.0, 924.0, 792.0, 495.0, 220.0, 66.0, 12.0, 1.0);
  vec4 sum = vec4(0.0);
  for (int i = 0; i < 13; ++i) sum += sample0(vTex0.xy + PixelKernel(i)) * (w[i] / 4096.0);
  current = sum;
end

technique vbloom
  const float w[13] = float[13](1.0, 12.0, 66.0, 220.0, 495.0, 792.0, 924.0, 792.0, 495.0, 220.0, 66.0, 12.0, 1.0);
  vec4 sum = vec4(0.0);
  for (int i = 0; i < 13; ++i) sum += sample0(vTex0.xy + vec2(0.0, float(i - 6) * vInvSourceSize.y)) * (w[i] / 4096.0);
  current = sum;
end

// The picture with half its bloom added.
technique bloom_add
  vec4 c = sample0(vTex0.xy);
  current = vec4(c.rgb + sample1(vTex0.xy).rgb * 0.5, c.a);
end
