#pragma once

namespace tk {

// The instruction set of the canvas's own pixel blending on this thread: the widest this CPU
// has (AVX2 where present), or SSE2 alone. Both give the same pixels; SSE2 alone is there to
// compare the two.
enum class BlendKernels { widest, sse2 };
void setBlendKernels(BlendKernels kernels);
// Whether the widest kernels here are wider than SSE2.
bool widerBlendKernelsAvailable();

}  // namespace tk
