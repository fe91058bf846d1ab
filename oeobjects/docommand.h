// The two shapes of most object commands: a get writes the value through the pointer argument,
// a set reads it through the pointer argument (a null pointer leaves everything as it is). Both
// answer 1 (handled).
#pragma once

#include <cstdarg>
#include <cstdint>

template <typename T>
int32_t AnswerValue(va_list args, const T& value)
{
    if (T* out = va_arg(args, T*)) *out = value;
    return 1;
}

template <typename T>
int32_t TakeValue(va_list args, T& value)
{
    if (const T* in = va_arg(args, T*)) value = *in;
    return 1;
}
