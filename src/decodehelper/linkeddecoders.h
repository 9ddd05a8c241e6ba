#pragma once

// The decoders that the helper loads as modules, linked in instead: for the tests, the fuzzer
// and the benchmarks, which decode in their own process. Runs each one's preparation.
namespace decodehelper {

void useLinkedDecoders();

} // namespace decodehelper
