technique open
  current = vec4(1.0);
