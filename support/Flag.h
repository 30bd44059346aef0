#pragma once
// 16-bit truth values: true is -1, false is 0. Some flags count only when exactly -1, others when
// non-zero; each operation says which.
#include <cstdint>

using Flag16 = int16_t;
constexpr Flag16 kTrue = -1;
constexpr Flag16 kFalse = 0;

constexpr Flag16 ToFlag(bool value) { return value ? kTrue : kFalse; }
