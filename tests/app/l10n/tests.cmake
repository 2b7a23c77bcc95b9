# The generator's refusals are run on small catalogues the test writes.
add_dependencies(${OV_TEST_TARGET} l10n_gen)
target_compile_definitions(${OV_TEST_TARGET} PRIVATE OV_L10N_GEN="$<TARGET_FILE:l10n_gen>")
