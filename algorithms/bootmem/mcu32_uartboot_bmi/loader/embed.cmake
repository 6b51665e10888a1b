# cmake -DBIN=<image.bin> -DSIZE=<bytes> -DNAME=<symbol> -DOUT=<file.cpp> -P embed.cmake
#
# The loader image as a C++ array of exactly SIZE bytes, the code padded with zeros; an image
# that does not fit fails the build.
file(READ ${BIN} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR bytes "${digits} / 2")
if(bytes GREATER SIZE)
  message(FATAL_ERROR "${NAME}: ${bytes} bytes of code do not fit in ${SIZE}")
endif()
math(EXPR pad "${SIZE} - ${bytes}")
string(REPEAT "00" ${pad} zeros)
string(APPEND hex "${zeros}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" body "${body}")
file(WRITE ${OUT} "// Made by embed.cmake from ${NAME}'s code: ${bytes} bytes, zero-padded.\n"
  "#include \"loader_images.h\"\n\n"
  "const std::array<uint8_t, ${SIZE}> ${NAME} = {\n${body}\n};\n")
