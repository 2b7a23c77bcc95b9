/* Names the C library's GLIBC_ABI_DT_RELR version, which its loader asks of an executable whose
   relative relocations are packed (DT_RELR); lld before 15 packs them without naming it. */
extern char GLIBC_ABI_DT_RELR;
__attribute__((used)) char* const ov_relr_tag = &GLIBC_ABI_DT_RELR;
