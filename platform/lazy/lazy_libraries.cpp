// The functions of libcrypto and libzip that the UI program calls, defined in it so that its
// start opens neither library (loading libcrypto alone costs about 1.4 MiB of resident pages):
// the data protection, the update check's signature, backups and their age files open them on
// first use. The link of a program holding this unit fails on any function of theirs missing
// here (it does not link them).

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>
#include <zip.h>

#include "platform/lazy/lazy_library.h"

namespace {
constexpr char kCrypto[] = OV_LIBCRYPTO_SONAME;
constexpr char kZip[] = OV_LIBZIP_SONAME;
}  // namespace

OV_LAZY_FUNCTION(kCrypto, CRYPTO_memcmp);
OV_LAZY_FUNCTION(kCrypto, EVP_CIPHER_CTX_ctrl);
OV_LAZY_FUNCTION(kCrypto, EVP_CIPHER_CTX_free);
OV_LAZY_FUNCTION(kCrypto, EVP_CIPHER_CTX_new);
OV_LAZY_FUNCTION(kCrypto, EVP_DecryptFinal_ex);
OV_LAZY_FUNCTION(kCrypto, EVP_DecryptInit_ex);
OV_LAZY_FUNCTION(kCrypto, EVP_DecryptUpdate);
OV_LAZY_FUNCTION(kCrypto, EVP_DigestVerify);
OV_LAZY_FUNCTION(kCrypto, EVP_DigestVerifyInit);
OV_LAZY_FUNCTION(kCrypto, EVP_EncryptFinal_ex);
OV_LAZY_FUNCTION(kCrypto, EVP_EncryptInit_ex);
OV_LAZY_FUNCTION(kCrypto, EVP_EncryptUpdate);
OV_LAZY_FUNCTION(kCrypto, EVP_MD_CTX_free);
OV_LAZY_FUNCTION(kCrypto, EVP_MD_CTX_new);
OV_LAZY_FUNCTION(kCrypto, EVP_PKEY_CTX_add1_hkdf_info);
OV_LAZY_FUNCTION(kCrypto, EVP_PKEY_CTX_free);
OV_LAZY_FUNCTION(kCrypto, EVP_PKEY_CTX_new);
OV_LAZY_FUNCTION(kCrypto, EVP_PKEY_CTX_new_id);
OV_LAZY_FUNCTION(kCrypto, EVP_PKEY_CTX_set1_hkdf_key);
OV_LAZY_FUNCTION(kCrypto, EVP_PKEY_CTX_set1_hkdf_salt);
OV_LAZY_FUNCTION(kCrypto, EVP_PKEY_CTX_set_hkdf_md);
OV_LAZY_FUNCTION(kCrypto, EVP_PKEY_derive);
OV_LAZY_FUNCTION(kCrypto, EVP_PKEY_derive_init);
OV_LAZY_FUNCTION(kCrypto, EVP_PKEY_derive_set_peer);
OV_LAZY_FUNCTION(kCrypto, EVP_PKEY_free);
OV_LAZY_FUNCTION(kCrypto, EVP_PKEY_get_raw_public_key);
OV_LAZY_FUNCTION(kCrypto, EVP_PKEY_new_raw_private_key);
OV_LAZY_FUNCTION(kCrypto, EVP_PKEY_new_raw_public_key);
OV_LAZY_FUNCTION(kCrypto, EVP_aes_256_gcm);
OV_LAZY_FUNCTION(kCrypto, EVP_chacha20_poly1305);
OV_LAZY_FUNCTION(kCrypto, EVP_sha256);
OV_LAZY_FUNCTION(kCrypto, HMAC);
OV_LAZY_FUNCTION(kCrypto, RAND_bytes);

OV_LAZY_FUNCTION(kZip, zip_close);
OV_LAZY_FUNCTION(kZip, zip_discard);
OV_LAZY_FUNCTION(kZip, zip_error_fini);
OV_LAZY_FUNCTION(kZip, zip_error_init_with_code);
OV_LAZY_FUNCTION(kZip, zip_error_strerror);
OV_LAZY_FUNCTION(kZip, zip_fclose);
OV_LAZY_FUNCTION(kZip, zip_file_add);
OV_LAZY_FUNCTION(kZip, zip_file_get_error);
OV_LAZY_FUNCTION(kZip, zip_file_get_external_attributes);
OV_LAZY_FUNCTION(kZip, zip_file_set_external_attributes);
OV_LAZY_FUNCTION(kZip, zip_file_set_mtime);
OV_LAZY_FUNCTION(kZip, zip_fopen_index);
OV_LAZY_FUNCTION(kZip, zip_fread);
OV_LAZY_FUNCTION(kZip, zip_get_error);
OV_LAZY_FUNCTION(kZip, zip_get_name);
OV_LAZY_FUNCTION(kZip, zip_get_num_entries);
OV_LAZY_FUNCTION(kZip, zip_open);
OV_LAZY_FUNCTION(kZip, zip_set_file_compression);
OV_LAZY_FUNCTION(kZip, zip_source_buffer);
OV_LAZY_FUNCTION(kZip, zip_source_file);
OV_LAZY_FUNCTION(kZip, zip_source_free);
OV_LAZY_FUNCTION(kZip, zip_source_zip);
OV_LAZY_FUNCTION(kZip, zip_stat_index);
OV_LAZY_FUNCTION(kZip, zip_stat_init);
