# The boot-loader model without the simulated board's socket, for tools and tests that drive it
# on their own (unit tests). Its bytes are the board's UART types (sim/board/uart1.h).
include(${PROJECT_SOURCE_DIR}/cmake/TargetModel.cmake)
add_target_model(uartboot_target_model ${CMAKE_CURRENT_LIST_DIR}
                 INCLUDES ${PROJECT_SOURCE_DIR}/sim/board)
