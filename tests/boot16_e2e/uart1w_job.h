// A job of mcu16_uart1w or mcu16_uart1w_codeonly on a fresh board with the single-wire boot
// ROM in the socket: the ParamBlock, the PC's buffer (code flash from 0, data flash at
// 0xF1000) and the chip's memories.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "boot16.h"
#include "random_bytes.h"
#include "targets/uart1w/boot_rom.h"

constexpr uint32_t kCode64k = 0x10000;
constexpr uint32_t kDataFlash = uart1w::kDataFlashStart, kDataFlashSize = uart1w::kDataFlashSize;
constexpr const char* kUart1wOps = "ReadId,BlankCheck,Program,Verify,Erase,Security";

struct Uart1wJob {
    Uart1wJob(const char* program, const std::string& description = "")
        : board({.target = "uart1w", .description = description}), program(program) {
        param = MakeParam(kUart1wOps, "", 0, kCode64k);
        param.IdMaker = 0x10;
        param.IdDevice = 0x7F;
        SetEnd(kCode64k - 1);
        const Bytes code = RandomBytes(kCode64k, 1), data = RandomBytes(kDataFlashSize, 2);
        std::copy(code.begin(), code.end(), image.begin());
        std::copy(data.begin(), data.end(), image.begin() + kDataFlash);
    }
    // ParamBytes 0 to 2: the last code-flash address, most significant byte first.
    void SetEnd(uint32_t end) {
        param.ParamBytes[0] = static_cast<uint8_t>(end >> 16);
        param.ParamBytes[1] = static_cast<uint8_t>(end >> 8);
        param.ParamBytes[2] = static_cast<uint8_t>(end);
    }
    // One run (op "0" runs autoSeq), then the control program's board reset unless kept.
    ProgramResult Run(const std::string& op, const char* autoSeq = "", bool keepBoard = false) {
        std::memset(param.AutoSeq, 0, sizeof param.AutoSeq);
        std::memcpy(param.AutoSeq, autoSeq, std::min(std::strlen(autoSeq), sizeof param.AutoSeq));
        board.WriteParam(param);
        const ProgramResult r = RunOn(board, program, op, ImageData(image));
        if (!keepBoard) JobReset(board);
        return r;
    }
    Bytes Code() const { return board.Read("/.board/uart1w.code"); }
    Bytes Data() const { return board.Read("/.board/uart1w.data"); }
    Bytes CodeImage(uint32_t size = kCode64k) const {
        return Bytes(image.begin(), image.begin() + size);
    }
    Bytes DataImage() const {
        return Bytes(image.begin() + kDataFlash, image.begin() + kDataFlash + kDataFlashSize);
    }
    // The chip's memories before the model first maps them.
    void Flash(const Bytes& code, const Bytes& data) const {
        board.Write("/.board/uart1w.code", code);
        board.Write("/.board/uart1w.data", data);
    }
    uart1w::Stats Stats() const { return ModelStats<uart1w::Stats>(board, "uart1w.stats"); }
    uart1w::Nv Nv() const { return ModelStats<uart1w::Nv>(board, "uart1w.nv"); }

    TestBoard board;
    const char* program;
    ParamBlock param;
    Bytes image = Bytes(kDataFlash + kDataFlashSize, 0xFF);
};
