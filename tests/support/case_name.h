#pragma once
// Table-driven tests name their rows: gtest prints a row by its `name` member
// instead of a byte dump.

#include <ostream>

namespace {
template <class T>
requires requires(const T& t) {
    t.name;
}
void PrintTo(const T& row, std::ostream* os) {
    *os << row.name;
}
} // namespace
