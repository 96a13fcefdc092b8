// Reading a fuzzer's input: fixed-size values from the front, then the rest as a text.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

struct FuzzBytes {
    const uint8_t* data;
    size_t size;
};

// Takes the next sizeof(T) bytes as a T (any bit pattern); bytes past the end read as 0.
template <class T> T Take(FuzzBytes& in) {
    unsigned char bytes[sizeof(T)] = {};
    const size_t n = std::min(sizeof(T), in.size);
    std::memcpy(bytes, in.data, n);
    in.data += n;
    in.size -= n;
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

// Takes the next count bytes (fewer at the end) into out, the rest of out zero.
inline void TakeInto(FuzzBytes& in, void* out, size_t count) {
    const size_t n = std::min(count, in.size);
    std::memset(out, 0, count);
    std::memcpy(out, in.data, n);
    in.data += n;
    in.size -= n;
}

// The rest of the input up to its first zero byte, as a zero-terminated text in an allocation
// of exactly its length plus one, so that a read past the terminator is a heap overflow.
inline std::unique_ptr<char[]> TakeText(FuzzBytes& in) {
    const void* zero = std::memchr(in.data, 0, in.size);
    const size_t length = zero ? static_cast<const uint8_t*>(zero) - in.data : in.size;
    std::unique_ptr<char[]> text(new char[length + 1]);
    std::memcpy(text.get(), in.data, length);
    text[length] = '\0';
    in.data += in.size;
    in.size = 0;
    return text;
}

// A broken check: prints which one and aborts, so that the fuzzer keeps the input as a crash.
#define FUZZ_REQUIRE(condition)                                                                    \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);     \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)
