#include "platform/lazy/lazy_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <zip.h>

#include <string>

// A function of a library no system has, and one a real library lacks.
extern "C" int ov_lazy_test_absent(int);
extern "C" int ov_lazy_test_missing_function(int);

namespace {
constexpr char kAbsentLibrary[] = "libov-lazy-absent.so.0";
constexpr char kCrypto[] = OV_LIBCRYPTO_SONAME;
}  // namespace

OV_LAZY_FUNCTION(kAbsentLibrary, ov_lazy_test_absent);
OV_LAZY_FUNCTION(kCrypto, ov_lazy_test_missing_function);

extern "C" void* ov_lazy_slot_HMAC;
extern "C" void* ov_lazy_slot_zip_error_strerror;

namespace {

// The library's own address of `name`, as its first call leaves in the slot.
void* realAddress(const char* soname, const char* name) {
  void* library = ::dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
  return library ? ::dlsym(library, name) : nullptr;
}

std::string hex(const unsigned char* bytes, unsigned size) {
  std::string text;
  for (unsigned i = 0; i < size; ++i) text += "0123456789abcdef"[bytes[i] >> 4], text += "0123456789abcdef"[bytes[i] & 15];
  return text;
}

// HMAC takes seven arguments, the last on the stack: the jump must pass every one unchanged,
// on the first call (through the opener) and on later ones (straight to the library).
TEST(LazyLibrary, FirstAndLaterCallsReachTheLibraryWithEveryArgument) {
  for (int call = 0; call < 2; ++call) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    const std::string data = "what do ya want for nothing?";
    ASSERT_NE(HMAC(EVP_sha256(), "Jefe", 4, reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest,
                   &size),
              nullptr);
    EXPECT_EQ(hex(digest, size), "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843") << call;
    EXPECT_EQ(ov_lazy_slot_HMAC, realAddress(OV_LIBCRYPTO_SONAME, "HMAC"));
  }
  zip_error_t error;
  zip_error_init_with_code(&error, ZIP_ER_NOENT);
  EXPECT_EQ(std::string(zip_error_strerror(&error)), "No such file");
  zip_error_fini(&error);
  EXPECT_EQ(ov_lazy_slot_zip_error_strerror, realAddress(OV_LIBZIP_SONAME, "zip_error_strerror"));
}

// A library that cannot be opened, or lacks the function, is named in the error of every call.
TEST(LazyLibrary, AMissingLibraryOrFunctionIsNamedOnEachCall) {
  for (int call = 0; call < 2; ++call) {
    try {
      ov_lazy_test_absent(1);
      ADD_FAILURE() << "no error";
    } catch (const ovplat::lazy::LazyLibraryError& e) {
      EXPECT_NE(std::string(e.what()).find("Cannot load libov-lazy-absent.so.0 for ov_lazy_test_absent"),
                std::string::npos)
          << e.what();
    }
    try {
      ov_lazy_test_missing_function(1);
      ADD_FAILURE() << "no error";
    } catch (const ovplat::lazy::LazyLibraryError& e) {
      EXPECT_NE(std::string(e.what()).find(std::string(OV_LIBCRYPTO_SONAME) + " has no function ov_lazy_test_missing_function"),
                std::string::npos)
          << e.what();
    }
  }
}

}  // namespace
