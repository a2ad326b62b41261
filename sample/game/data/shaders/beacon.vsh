; The sample beacon: each vertex placed by the world-view-projection matrix
; in c0-c3 (its rows, m4x4 dots the position with each), its colour scaled by
; the pulse in c4.
vs_1_1
dcl_position v0
dcl_color v1
m4x4 oPos, v0, c0
mul oD0, v1, c4
