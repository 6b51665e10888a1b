/* The RAM loader the boot ROM takes over the serial line and starts at its load address with
 * the stack at the top of SRAM. It runs the core from the PLL at 40 MHz, sets the UART to
 * 312500 Bd, sends 0x5A, and then answers 16-byte frames:
 *   byte 0 0x00, byte 1 the command, bytes 2-5 a big-endian flash address, 6-14 arguments,
 *   byte 15 the XOR of bytes 1 to 14.
 *   0x00 program the 256-byte page at the address: 0x55, the page's bytes, 0x55 once written
 *   0x0F read the page: 0x55 and its 256 bytes
 *   0x03 erase the pages from the address up to the end address in bytes 6-9: 0x55 per page
 *   0x0E store the boot-mode index (bytes 2 and 3, high byte first): 0x55 once stored
 * A frame that is not one of these gets one byte other than 0x55: 0xE1 a bad first byte or XOR,
 * 0xE2 an address outside the user flash (from 0x10001000) or not on a page, 0xE3 an unknown
 * command; a flash operation the controller refuses gets 0xE4, and with VERIFY_PAGES a page
 * that does not read back as sent gets 0xE5.
 *
 * ARMv6-M has no divide instruction and the loader links no run-time library: the one division
 * it needs is its own. */

#define REG(addr) (*(volatile unsigned *)(addr))

#define SYSCON_PLLCON REG(0x40004000u)
#define SYSCON_PLLSTAT REG(0x40004004u)
#define SYSCON_CLKSEL REG(0x40004008u)
#define PLL_ENABLE 0x80u
#define PLL_LOCKED 0x01u
#define OSC_HZ 8000000u
#define PLL_FACTOR 5u

#define UART_DATA REG(0x40008000u)
#define UART_STATUS REG(0x40008004u)
#define UART_BRG REG(0x40008008u)
#define UART_RXNE 0x01u
#define UART_TXE 0x02u
#define LOADER_BAUD 312500u

#define FLASH_CMD REG(0x4000C000u)
#define FLASH_ADDR REG(0x4000C004u)
#define FLASH_STAT REG(0x4000C008u)
#define FLASH_KEY REG(0x4000C00Cu)
#define FLASH_SIZE REG(0x4000C010u)
#define FLASH_BUFFER ((volatile unsigned *)0x4000C100u)
#define FLASH_PROGRAM 0x01u
#define FLASH_ERASE 0x02u
#define FLASH_BUSY 0x01u
#define FLASH_ERR 0x02u
#define FLASH_KEY_VALUE 0x5AA5u

#define FLASH_BASE 0x10000000u
#define USER_FLASH 0x10001000u
#define INDEX_WORD 0x10000E00u
#define PAGE 256u

#define ACK 0x55u
#define READY 0x5Au
#define BAD_FRAME 0xE1u
#define BAD_ADDRESS 0xE2u
#define BAD_COMMAND 0xE3u
#define FLASH_FAILED 0xE4u
#define VERIFY_FAILED 0xE5u

static unsigned Divide(unsigned n, unsigned d) {
    unsigned q = 0, bit = 1;
    while (d < n && !(d & 0x80000000u)) {
        d <<= 1;
        bit <<= 1;
    }
    while (bit) {
        if (n >= d) {
            n -= d;
            q |= bit;
        }
        d >>= 1;
        bit >>= 1;
    }
    return q;
}

/* Its own function, so that the polling loop is all the core runs while it waits. */
static __attribute__((noinline)) void WaitReceived(void) {
    while (!(UART_STATUS & UART_RXNE)) {
    }
}

static unsigned char Receive(void) {
    WaitReceived();
    return (unsigned char)UART_DATA;
}

static void Send(unsigned char b) {
    while (!(UART_STATUS & UART_TXE)) {
    }
    UART_DATA = b;
}

static void ClockUp(void) {
    SYSCON_PLLCON = PLL_ENABLE | PLL_FACTOR;
    while (!(SYSCON_PLLSTAT & PLL_LOCKED)) {
    }
    SYSCON_CLKSEL = 1;
    UART_BRG = Divide(OSC_HZ * PLL_FACTOR, 16u * LOADER_BAUD);
}

/* The controller's command on the page at address; 0 when it took and finished it. */
static unsigned FlashCommand(unsigned command, unsigned address) {
    FLASH_STAT = FLASH_ERR;
    FLASH_KEY = FLASH_KEY_VALUE;
    FLASH_ADDR = address;
    FLASH_CMD = command;
    while (FLASH_STAT & FLASH_BUSY) {
    }
    return FLASH_STAT & FLASH_ERR;
}

static unsigned UserPage(unsigned address, unsigned end) {
    return address >= USER_FLASH && (address & (PAGE - 1)) == 0 && address < end &&
           end - address >= PAGE;
}

static unsigned Be32(const unsigned char *p) {
    return (unsigned)p[0] << 24 | (unsigned)p[1] << 16 | (unsigned)p[2] << 8 | p[3];
}

static void ProgramPage(unsigned address) {
    Send(ACK);
    for (unsigned i = 0; i < PAGE / 4; ++i) {
        unsigned word = Receive();
        word |= (unsigned)Receive() << 8;
        word |= (unsigned)Receive() << 16;
        word |= (unsigned)Receive() << 24;
        FLASH_BUFFER[i] = word;
    }
    if (FlashCommand(FLASH_PROGRAM, address)) {
        Send(FLASH_FAILED);
        return;
    }
#ifdef VERIFY_PAGES
    for (unsigned i = 0; i < PAGE / 4; ++i) {
        if (((volatile unsigned *)address)[i] != FLASH_BUFFER[i]) {
            Send(VERIFY_FAILED);
            return;
        }
    }
#endif
    Send(ACK);
}

static void ReadPage(unsigned address) {
    Send(ACK);
    for (unsigned i = 0; i < PAGE; ++i) Send(((volatile unsigned char *)address)[i]);
}

static void ErasePages(unsigned start, unsigned end) {
    for (unsigned page = start; page < end; page += PAGE) {
        if (FlashCommand(FLASH_ERASE, page)) {
            Send(FLASH_FAILED);
            return;
        }
        Send(ACK);
    }
}

static void StoreIndex(unsigned index) {
    if (FlashCommand(FLASH_ERASE, INDEX_WORD)) {
        Send(FLASH_FAILED);
        return;
    }
    FLASH_BUFFER[0] = index;
    for (unsigned i = 1; i < PAGE / 4; ++i) FLASH_BUFFER[i] = 0xFFFFFFFFu;
    Send(FlashCommand(FLASH_PROGRAM, INDEX_WORD) ? FLASH_FAILED : ACK);
}

static void Frame(const unsigned char *f, unsigned flashEnd) {
    unsigned char x = 0;
    for (unsigned i = 1; i < 15; ++i) x ^= f[i];
    if (f[0] != 0 || x != f[15]) {
        Send(BAD_FRAME);
        return;
    }
    const unsigned address = Be32(f + 2);
    switch (f[1]) {
        case 0x00:
        case 0x0F:
            if (!UserPage(address, flashEnd)) {
                Send(BAD_ADDRESS);
            } else if (f[1] == 0x00) {
                ProgramPage(address);
            } else {
                ReadPage(address);
            }
            return;
        case 0x03: {
            const unsigned end = Be32(f + 6);
            if (end > flashEnd || end < address || (end & (PAGE - 1)) ||
                (end > address && !UserPage(address, end))) {
                Send(BAD_ADDRESS);
                return;
            }
            ErasePages(address, end);
            return;
        }
        case 0x0E:
            StoreIndex((unsigned)f[2] << 8 | f[3]);
            return;
        default:
            Send(BAD_COMMAND);
            return;
    }
}

void __attribute__((section(".entry"), noreturn)) LoaderEntry(void) {
    ClockUp();
    const unsigned flashEnd = FLASH_BASE + FLASH_SIZE;
    Send(READY);
    for (;;) {
        unsigned char f[16];
        for (unsigned i = 0; i < 16; ++i) f[i] = Receive();
        Frame(f, flashEnd);
    }
}
