// SPDX-License-Identifier: ISC
// The tool with its word pass left out: the same reads and writes of the
// same buffers, each chunk written as it was read. Timed beside the tool, it
// shows how close the tool comes to what its design allows on a machine.
#include "wordpass.h"

#include <cstdint>

namespace {

std::int32_t copy_only(unsigned char (&)[chunk_size], std::int32_t n)
{
    return whole_words(n);
}

} // namespace

// The tool's own source, whose one call of the word pass now copies only.
#define swapchunk copy_only
#include "quadtwirl.cpp"
