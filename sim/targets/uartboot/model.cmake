# The boot-loader model without the simulated board's socket, for tools and tests that drive it
# on their own (unit tests). Its bytes are the board's UART types (sim/board/uart1.h).
if(NOT TARGET uartboot_target_model)
  file(GLOB uartboot_model_sources ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
  list(FILTER uartboot_model_sources EXCLUDE REGEX "socket\\.cpp$")
  add_library(uartboot_target_model STATIC ${uartboot_model_sources})
  target_include_directories(uartboot_target_model PUBLIC ${CMAKE_CURRENT_LIST_DIR}
                                                          ${CMAKE_CURRENT_LIST_DIR}/../../board)
  target_compile_features(uartboot_target_model PUBLIC cxx_std_20)
endif()
