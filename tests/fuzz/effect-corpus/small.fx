parameter float2 vInvSourceSize 8
technique copy
  current = sample0(vTex0.xy);
end
