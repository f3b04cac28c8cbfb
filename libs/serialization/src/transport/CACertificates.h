#pragma once
// The built-in trust anchors of the CA file: published root certificates in PEM form. The
// operator's own root is not built in; it comes from a setting (CACertStore).

namespace sl {

extern const char* const cGlobalSignRootCA;

} // namespace sl
