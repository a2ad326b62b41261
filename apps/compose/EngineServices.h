// The composition of the engine: what each layer asks of the layers above it
// (the seams declared in core/, render/, scene/ and game/), bound to the
// implementations at the top. The game, the test programs and the benchmark
// programs bind the engine through this one function before they start it.
#pragma once

// Binds every seam; idempotent, so a program that builds parts of the engine
// without the start-up (the tests) binds them the same way.
void BindEngineServices();
