/* The loader runs where the boot ROM puts it: at the start of SRAM, entry first. It keeps no
   static data; everything lives on the stack the ROM set up. */
ENTRY(LoaderEntry)
SECTIONS {
  . = 0x20000000;
  .text : { *(.entry) *(.text*) *(.rodata*) }
  .data : { *(.data*) *(.bss*) *(COMMON) }
  /DISCARD/ : { *(.comment) *(.ARM.attributes) *(.note*) }
}
ASSERT(SIZEOF(.data) == 0, "the RAM loader must keep no static data")
