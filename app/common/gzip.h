#pragma once
// gzip bodies of HTTP answers.
#include <QByteArray>

namespace common {

// The inflated content of a gzip stream; what cannot be inflated is given back unchanged.
QByteArray gunzip(const QByteArray& data);

}  // namespace common
