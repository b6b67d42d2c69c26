// Checks on bucket ids and object keys. A key is only a name in storage.objects and never
// becomes a file path, but names that look like traversal or carry control characters are
// refused all the same: other programs (exports, the client's own path parsing) treat them as
// paths, and the hosted service refuses them too.
#pragma once

#include <QString>

namespace kelmar::backend::storage {

inline constexpr int kMaxKeyBytes = 1024;

// True for a key of non-empty '/'-separated segments, none of them "." or "..", without a
// leading or trailing '/', backslash, NUL or other control character, at most 1024 bytes.
bool isValidObjectKey(const QString &key);

// True for a bucket id of letters, digits, '.', '_' and '-' (at most 100 characters) that is
// not one of the route words after /object/ ("public", "sign", "list", ...).
bool isValidBucketId(const QString &id);

// The key percent-encoded segment by segment, '/' kept: the form used inside URLs.
QString encodeKey(const QString &key);

} // namespace kelmar::backend::storage
