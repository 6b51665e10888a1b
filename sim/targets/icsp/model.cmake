# The ICSP target models without the simulated board's registration, for tests and tools that
# drive them on their own.
if(NOT TARGET icsp_target_model)
  file(GLOB icsp_model_sources ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
  list(FILTER icsp_model_sources EXCLUDE REGEX "socket\\.cpp$")
  add_library(icsp_target_model STATIC ${icsp_model_sources})
  target_include_directories(icsp_target_model PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_compile_features(icsp_target_model PUBLIC cxx_std_20)
endif()
