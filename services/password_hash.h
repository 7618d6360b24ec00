#pragma once
// Slow, salted password hashes for the marketplace accounts (PBKDF2-HMAC-SHA256
// from OpenSSL). A stored hash carries its own salt and iteration count, so the
// cost can be raised later without breaking existing accounts.

#include <string>

// "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>"
std::string HashPassword(const std::string& password);
bool VerifyPassword(const std::string& password, const std::string& stored);
