/*
 * Seals and opens short secrets with libsodium's secretbox under a single key that the constructor
 * fills, either read from the key file or newly drawn. A sealed value is the base64url text of the
 * nonce followed by the cipher and its MAC, so open() can split it again without any other stored
 * state. Both calls need the key set by the constructor.
 */
#include "service/secret_box.h"

#include "core/crypto.h"
#include "core/secret_file.h"

#include <sodium.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace korvel::service {

// An existing key file must hold exactly the key length; any other size throws instead of using
// the bytes as a key.
SecretBox::SecretBox(const std::optional<std::filesystem::path>& key_file) {
    if (key_file && std::filesystem::exists(*key_file)) {
        std::ifstream in(*key_file, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        key_ = bytes.str();
        if (key_.size() != crypto_secretbox_KEYBYTES) {
            throw std::runtime_error("the secret key " + key_file->string() + " is damaged");
        }
        return;
    }
    // With no file, a fresh random key is drawn; it is written only when a path was given,
    // otherwise what is sealed opens only in this process.
    key_ = crypto::random_bytes(crypto_secretbox_KEYBYTES);
    if (key_file) {
        secret_file::create(*key_file, key_);
    }
}

std::string SecretBox::seal(const std::string& plain) const {
    // A new random nonce for each call makes two seals of the same text differ, and the nonce
    // travels in front of the cipher.
    std::string nonce = crypto::random_bytes(crypto_secretbox_NONCEBYTES);
    // The cipher is MAC-sized longer than the plain: a 10-byte secret gives 26 cipher bytes, 50
    // with the 24-byte nonce, before base64url.
    std::string cipher(plain.size() + crypto_secretbox_MACBYTES, '\0');
    crypto_secretbox_easy(reinterpret_cast<unsigned char*>(cipher.data()),
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                          reinterpret_cast<const unsigned char*>(nonce.data()),
                          reinterpret_cast<const unsigned char*>(key_.data()));
    return crypto::base64url_encode(nonce + cipher);
}

std::string SecretBox::open(const std::string& sealed) const {
    const std::string bytes = crypto::base64url_decode(sealed);
    // Fewer bytes than nonce plus MAC (40) cannot hold even an empty secret, and the check keeps
    // the size subtraction below from wrapping.
    if (bytes.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
        throw std::runtime_error("sealed secret too short");
    }
    std::string plain(bytes.size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    // A non-zero result means the MAC does not match, either from another key or from altered
    // text, and the plain is dropped.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   reinterpret_cast<const unsigned char*>(bytes.data()) +
                                       crypto_secretbox_NONCEBYTES,
                                   bytes.size() - crypto_secretbox_NONCEBYTES,
                                   reinterpret_cast<const unsigned char*>(bytes.data()),
                                   reinterpret_cast<const unsigned char*>(key_.data())) != 0) {
        throw std::runtime_error("sealed secret does not open with this key");
    }
    return plain;
}

} // namespace korvel::service
