/*
 * Issues and checks RS256 JSON Web Tokens with a single RSA key. The key is read from a PEM file,
 * or generated as 2048-bit RSA and written to that file when it does not exist; its key id is a
 * prefix of the hash of its modulus. sign builds header.payload and signs it. verify goes through
 * signed_claims, which checks the shape, header and signature and caches the parsed claims per
 * token string; verify then checks issuer, use, expiry and audience on every call. jwks publishes
 * the public half.
 */
#include "service/identity/token_service.h"

#include "core/clock.h"
#include "core/crypto.h"
#include "core/json_input.h"
#include "core/log.h"
#include "core/secret_file.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace korvel::service {

namespace {
// Every OpenSSL handle is owned by one of these, so an early return or a throw frees it.
template <auto Free> struct Freer {
    template <class T> void operator()(T* handle) const { Free(handle); }
};
using OwnedKey = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY_free>>;
using OwnedBio = std::unique_ptr<BIO, Freer<BIO_free>>;
using OwnedNumber = std::unique_ptr<BIGNUM, Freer<BN_free>>;
using OwnedDigest = std::unique_ptr<EVP_MD_CTX, Freer<EVP_MD_CTX_free>>;

std::string pem_of(EVP_PKEY* pkey) {
    const OwnedBio bio(BIO_new(BIO_s_mem()));
    if (!bio ||
        PEM_write_bio_PrivateKey(bio.get(), pkey, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        throw std::runtime_error("cannot write the signing key");
    }
    char* data = nullptr;
    // The memory BIO owns the bytes, so they are copied into the string before bio is freed.
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}

OwnedKey key_from_pem(const std::string& pem) {
    const OwnedBio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    // A null key means the text is not a readable private key; the constructor turns that into an
    // error.
    return OwnedKey(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

std::string bignum_param(EVP_PKEY* pkey, const char* name) {
    BIGNUM* read = nullptr;
    // Success is judged by number rather than the return code: a null result means the key lacks
    // the parameter.
    EVP_PKEY_get_bn_param(pkey, name, &read);
    const OwnedNumber number(read);
    if (!number) {
        throw std::runtime_error(std::string("the signing key has no ") + name);
    }
    // BN_bn2bin writes big-endian bytes with no leading zeros, the form JWK uses for n and e.
    std::string bytes(static_cast<std::size_t>(BN_num_bytes(number.get())), '\0');
    BN_bn2bin(number.get(), reinterpret_cast<unsigned char*>(bytes.data()));
    return bytes;
}
} // namespace

struct TokenService::Key {
    OwnedKey pkey;
};

TokenService::TokenService(const std::optional<std::filesystem::path>& key_file, std::string issuer,
                           std::string client_id)
    : key_(std::make_unique<Key>()), issuer_(std::move(issuer)), client_id_(std::move(client_id)) {
    // With no file given, a fresh key is generated at every start and kept only in memory, so
    // tokens signed before a restart no longer verify.
    if (key_file && std::filesystem::exists(*key_file)) {
        std::ifstream in(*key_file);
        std::stringstream text;
        text << in.rdbuf();
        key_->pkey = key_from_pem(text.str());
        if (!key_->pkey) {
            throw std::runtime_error("the signing key " + key_file->string() + " cannot be read");
        }
    } else {
        key_->pkey.reset(EVP_RSA_gen(2048));
        if (!key_->pkey) {
            throw std::runtime_error("cannot generate the signing key");
        }
        if (key_file) {
            secret_file::create(*key_file, pem_of(key_->pkey.get()));
            log::info("Generated a new token signing key", {{"file", key_file->string()}});
        }
    }
    // The kid is the first 22 base64url characters (132 bits) of the SHA-256 of the modulus, so it
    // stays the same as long as the key does.
    key_id_ = crypto::base64url_encode(
                  crypto::sha256(bignum_param(key_->pkey.get(), OSSL_PKEY_PARAM_RSA_N)))
                  .substr(0, 22);
}

TokenService::~TokenService() = default;

std::string TokenService::sign(const json& claims) const {
    const json header = {{"alg", "RS256"}, {"kid", key_id_}, {"typ", "JWT"}};
    const std::string input =
        crypto::base64url_encode(header.dump()) + "." + crypto::base64url_encode(claims.dump());
    const OwnedDigest context(EVP_MD_CTX_new());
    std::size_t length = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(input.data());
    // The first EVP_DigestSign call passes no buffer and only reports the maximum length. The
    // second call writes the signature, and resize keeps its actual length.
    if (!context ||
        EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key_->pkey.get()) != 1 ||
        EVP_DigestSign(context.get(), nullptr, &length, bytes, input.size()) != 1) {
        throw std::runtime_error("cannot sign the token");
    }
    std::string signature(length, '\0');
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       bytes, input.size()) != 1) {
        throw std::runtime_error("cannot sign the token");
    }
    signature.resize(length);
    return input + "." + crypto::base64url_encode(signature);
}

std::shared_ptr<const json> TokenService::signed_claims(const std::string& token) const {
    {
        // A token already verified skips parsing and RSA work under a shared lock. The cache holds
        // only claims; verify redoes the expiry and audience checks on each call.
        std::shared_lock lock(verified_mutex_);
        if (const auto found = verified_.find(token); found != verified_.end()) {
            return found->second;
        }
    }
    const auto first = token.find('.');
    const auto second = first == std::string::npos ? first : token.find('.', first + 1);
    // The token must have exactly three parts: "a.b.c" passes, while "a.b" and "a.b.c.d" fail.
    if (second == std::string::npos || token.find('.', second + 1) != std::string::npos) {
        return nullptr;
    }
    std::shared_ptr<const json> claims;
    try {
        // Read before the signature is checked, so as untrusted as any other input.
        const json header = input::parse(crypto::base64url_decode(token.substr(0, first)));
        // Only our own algorithm and key: "none", HS256 with the public key and foreign keys fail
        // here.
        if (!header.is_object() || header.value("alg", "") != "RS256" ||
            header.value("kid", "") != key_id_) {
            return nullptr;
        }
        const std::string signature = crypto::base64url_decode(token.substr(second + 1));
        const OwnedDigest context(EVP_MD_CTX_new());
        if (!context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr,
                                             key_->pkey.get()) != 1) {
            return nullptr;
        }
        // The signature covers the bytes before the second dot, that is, the header and payload
        // exactly as sent.
        const int valid = EVP_DigestVerify(
            context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
            signature.size(), reinterpret_cast<const unsigned char*>(token.data()), second);
        if (valid != 1) {
            return nullptr;
        }
        claims = std::make_shared<const json>(
            json::parse(crypto::base64url_decode(token.substr(first + 1, second - first - 1))));
    } catch (const std::exception&) {
        // Bad base64, bad JSON or any other throw gives null rather than an error, and nothing is
        // cached.
        return nullptr;
    }
    std::unique_lock lock(verified_mutex_);
    // Sessions last hours, so a full map is mostly old tokens: start again rather than track ages.
    constexpr std::size_t max_verified = 4096;
    if (verified_.size() >= max_verified) {
        verified_.clear();
    }
    verified_.emplace(token, claims);
    return claims;
}

std::shared_ptr<const json> TokenService::verify(const std::string& token,
                                                 const std::string& token_use) const {
    auto claims = signed_claims(token);
    if (!claims) {
        return nullptr;
    }
    try {
        const json& c = *claims;
        // Issuer and use must match exactly, so an access token sent where an "id" token is wanted
        // fails here.
        if (!c.is_object() || c.value("iss", "") != issuer_ ||
            c.value("token_use", "") != token_use) {
            return nullptr;
        }
        const auto expires = c.find("exp");
        // exp is in seconds and must be an integer later than now, so a token is refused from its
        // exp second on.
        if (expires == c.end() || !expires->is_number_integer() ||
            expires->get<std::int64_t>() <= clock::now_s()) {
            return nullptr;
        }
        // ID tokens carry the client in aud and access tokens in client_id; either must equal this
        // service's client id.
        const std::string audience =
            token_use == "id" ? c.value("aud", "") : c.value("client_id", "");
        if (audience != client_id_) {
            return nullptr;
        }
    } catch (const std::exception&) {
        // A claim of the wrong type, e.g. a numeric "iss".
        return nullptr;
    }
    return claims;
}

json TokenService::jwks() const {
    return {{"keys", json::array({{{"alg", "RS256"},
                                   {"e", crypto::base64url_encode(bignum_param(
                                             key_->pkey.get(), OSSL_PKEY_PARAM_RSA_E))},
                                   {"kid", key_id_},
                                   {"kty", "RSA"},
                                   {"n", crypto::base64url_encode(bignum_param(
                                             key_->pkey.get(), OSSL_PKEY_PARAM_RSA_N))},
                                   {"use", "sig"}}})}};
}

} // namespace korvel::service
