parameter float4 big 999999999
