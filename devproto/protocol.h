// Constants of the VORLANE$ request protocol shared by the driver and the program.
#pragma once

#include <cstdint>

namespace vrl {

// Strategy commands; over the socket only read, open, close and IOCtl are sent.
constexpr uint8_t REQ_INIT = 0;
constexpr uint8_t REQ_READ = 4;
constexpr uint8_t REQ_OPEN = 13;
constexpr uint8_t REQ_CLOSE = 14;
constexpr uint8_t REQ_IOCTL = 16;
constexpr uint8_t REQ_INIT_COMPLETE = 31;

constexpr uint8_t IOCTL_CATEGORY = 0x90;
constexpr uint8_t FN_COMMAND = 0x01;
constexpr uint8_t FN_SEND_MIDI = 0x02;
constexpr uint8_t FN_SEND_RAW = 0x03;
constexpr uint8_t FN_WAIT = 0x24;
constexpr uint8_t FN_PORT_BYTE = 0x25;
// Timed output: 0x26 answers done when the driver has it; 0x27 carries an 8-byte deadline
// (nanoseconds of CLOCK_MONOTONIC, little-endian) ahead of MIDI bytes as function 2 takes them,
// and answers once they went out at the deadline, or ST_DROPPED.
// A 0x26 whose packet byte count is LEAD_SIZE or more is answered with LEAD_SIZE data bytes: how
// many microseconds before its deadline the driver wants a timed request (its wire's latency).
constexpr uint8_t FN_TIMED_OUTPUT = 0x26;
constexpr uint16_t LEAD_SIZE = 4;
constexpr uint8_t FN_SEND_AT = 0x27;
constexpr uint16_t DEADLINE_SIZE = 8;
// 0x28 carries the same deadline ahead of steps (devproto/timed_steps.h): MIDI bytes and the MPU
// commands that may go between them, carried out in order at the deadline. A request with the
// deadline alone answers done at once: the program's test of whether the driver has it.
constexpr uint8_t FN_SEND_STEPS_AT = 0x28;
// 0x29, from any connection (the device need not be open): answers OWNER_SIZE data bytes, the
// process id of the device's owner, 0 while it is free.
constexpr uint8_t FN_OWNER = 0x29;
constexpr uint16_t OWNER_SIZE = 4;
// 0x2A and 0x2B, from any connection: the MIDI ports the driver's wires reach. 0x2A answers text
// lines (devproto/ports.h); 0x2B's data block is the side (PORT_OUT, PORT_IN) and a port's name
// (none: disconnect), answered done, or ST_GENERAL_FAILURE when the wire has no such port.
constexpr uint8_t FN_PORTS = 0x2A;
constexpr uint8_t FN_PORT_CONNECT = 0x2B;
constexpr uint8_t PORT_OUT = 0;
constexpr uint8_t PORT_IN = 1;
constexpr uint16_t MAX_ANSWER = 16384;     // largest answer of an IOCtl

constexpr uint16_t MAX_READ = 250;          // largest read the driver accepts
constexpr uint16_t PACKET_SIZE = 16;        // ParameterPacket bytes

// Status words: done bit 0x0100 always, error bit 0x8000 with the code in the low byte.
constexpr uint16_t ST_DONE = 0x0100;
constexpr uint16_t ST_ERROR = 0x8000;
constexpr uint16_t ST_BAD_COMMAND = 0x8103;
constexpr uint16_t ST_GENERAL_FAILURE = 0x810C;
constexpr uint16_t ST_INTERRUPTED = 0x8111;
constexpr uint16_t ST_ALREADY_OPEN = 0x8114;
constexpr uint16_t ST_IRQ_UNAVAILABLE = 0x815F;
constexpr uint16_t ST_TIMER_REFUSED = 0x8160;
constexpr uint16_t ST_TIMER_MISSING = 0x8161;
constexpr uint16_t ST_INIT_FAILED = 0x8162;
constexpr uint16_t ST_LEFT_TO_PROGRAM = 0x81F3;
constexpr uint16_t ST_RESET_IN_UART = 0x81F4;
constexpr uint16_t ST_COMMAND_UNKNOWN = 0x81F5;
constexpr uint16_t ST_BAD_FUNCTION = 0x81F6;
constexpr uint16_t ST_BAD_CATEGORY = 0x81F7;
constexpr uint16_t ST_NOT_ACCESSIBLE = 0x81F8;
constexpr uint16_t ST_UART_ALREADY_ON = 0x81F9;
constexpr uint16_t ST_SYSTEM_MESSAGE = 0x81FA;
constexpr uint16_t ST_OUTPUT_NOT_READY = 0x81FB;
constexpr uint16_t ST_NO_ACK = 0x81FC;
// The socket's own refusal of a connection beyond its limits, sent in place of the first reply.
constexpr uint16_t ST_BUSY = 0x81F0;
// Timed bytes not yet due were dropped by a stop, notes off, reset or the close.
constexpr uint16_t ST_DROPPED = 0x81EF;

// The program's reading of a status: 0 when done, 31 for a failed read, else 0xFF00 plus the code.
constexpr uint32_t GENERAL_FAILURE_ANSWER = 31;
constexpr uint32_t programAnswer(uint16_t status, bool isRead) {
    if ((status & ST_ERROR) == 0) return 0;
    if (isRead && status == ST_GENERAL_FAILURE) return GENERAL_FAILURE_ANSWER;
    return 0xFF00u | (status & 0xFFu);
}

}  // namespace vrl
