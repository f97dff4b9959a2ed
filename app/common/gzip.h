#pragma once
// gzip bodies of HTTP answers.
#include <QByteArray>
#include <cstddef>
#include <optional>

namespace common {

// The inflated content of a gzip stream, counted while it is inflated: none once it grows past most bytes. What
// cannot be inflated is given back unchanged.
std::optional<QByteArray> gunzip(const QByteArray& data, size_t most);

}  // namespace common
