# Settings of single tests under the sanitizers, read by CTest after the discovered tests exist.

# MALLOC turns a refused huge request into std::bad_alloc; by default a sanitizer ends the process
# instead of refusing.
set_tests_properties(Allocation.ZeroSizesAreNotFailures PROPERTIES ENVIRONMENT_MODIFICATION
  "ASAN_OPTIONS=string_append::allocator_may_return_null=1;TSAN_OPTIONS=string_append::allocator_may_return_null=1")
