/*
 * Names the colour values used by the kit's forms, first the fixed colours and then those taken
 * from the system scheme.
 */
#pragma once

#include "WinGraphics.h"

// Colour values as the forms of the control kit give them: blue × 65536 + green × 256 + red,
// or a system colour. plat::toQColor turns them into colours.
using TColor = plat::WinColor;

constexpr TColor clBlack = 0x000000;
// Red sits in the lowest byte: 0x000080 is red 128 with no green or blue, a dark red, where the
// usual RRGGBB reading would give navy.
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;

// These are compile-time codes for entries of the system scheme, so pass them through
// plat::toQColor instead of splitting them into red, green and blue bytes.
constexpr TColor clWindow = plat::winSystemColor(plat::SysWindow);
constexpr TColor clWindowFrame = plat::winSystemColor(plat::SysWindowFrame);
constexpr TColor clWindowText = plat::winSystemColor(plat::SysWindowText);
constexpr TColor clBtnFace = plat::winSystemColor(plat::SysBtnFace);
constexpr TColor clBtnShadow = plat::winSystemColor(plat::SysBtnShadow);
constexpr TColor clBtnHighlight = plat::winSystemColor(plat::SysBtnHighlight);
constexpr TColor clBtnText = plat::winSystemColor(plat::SysBtnText);
constexpr TColor clGrayText = plat::winSystemColor(plat::SysGrayText);
constexpr TColor clInfoBk = plat::winSystemColor(plat::SysInfoBk);
constexpr TColor clInfoText = plat::winSystemColor(plat::SysInfoText);
