// Text, colour, cursor and clearing on the caller's screen and the local one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct DoorColour {
  std::uint8_t background = 0;
  std::uint8_t foreground = 15;
  std::uint8_t blink = 0;
};

extern DoorColour CurrentColour;
extern bool Snoop;

void DoorWrite(std::uint8_t background, std::uint8_t foreground, std::uint8_t blink, std::string_view text);
void DoorWriteLn(std::uint8_t background, std::uint8_t foreground, std::uint8_t blink, std::string_view text);
void SetColor(std::uint8_t background, std::uint8_t foreground, std::uint8_t blink);
void NewLine();
void DoorGotoXY(int row, int column);
void ClearScreen();
void SendText(std::string_view text);
void LocalWriteLn(std::uint8_t background, std::uint8_t foreground, std::uint8_t blink, std::string_view text);

// The colour sequence SetColor builds, ESC included.
std::string ColourSequence(std::uint8_t background, std::uint8_t foreground, std::uint8_t blink);
