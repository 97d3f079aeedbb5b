#pragma once
// The device's encoder configuration as the tool holds it, its companion values, the value lists of
// the configuration controls and the rules that map fields to list items and to device commands.
#include <cstdint>

namespace device {

enum AxisIndex : int { AXIS_X = 0, AXIS_Y = 1, AXIS_Z = 2 };
inline constexpr int AXIS_COUNT = 3;
inline constexpr char AXIS_LETTER[AXIS_COUNT] = {'x', 'y', 'z'};
inline constexpr char AXIS_NAME[AXIS_COUNT] = {'X', 'Y', 'Z'};

// Zero-filled at start; a new connection overwrites what the device reports and keeps the rest.
struct DeviceSettings {
    int encType[AXIS_COUNT];       // 1, 2, 3; 0 until the device has reported
    int encDir[AXIS_COUNT];        // 0 normal, 1 reverse
    int active[AXIS_COUNT];        // 0 or 1; the axes in use are always a leading run of X, Y, Z
    int dim[AXIS_COUNT];           // index into UnitList
    int originMode[AXIS_COUNT];    // index into the machine-zero mode list
    int resolution;                // decimal places, 0..6
    double encPeriod[AXIS_COUNT];  // mm
    double originOffset[AXIS_COUNT];  // mm
    int deviceEncType[AXIS_COUNT];    // encType as last read from or sent to the device
};

// Pause counts of the poll cycle, in 100 ms ticks.
inline constexpr std::uint8_t PAUSE_TICKS_AT_START = 12;
inline constexpr std::uint8_t PAUSE_TICKS_AFTER_SEND = 10;
inline constexpr std::uint8_t PAUSE_TICKS_AFTER_ACTIVATION = 4;

// Everything the tool keeps about the device for the life of the process.
struct DeviceState {
    DeviceSettings settings{};
    int displayDecimals = 0;                             // copy of resolution, taken on send and on read
    std::uint8_t pollPauseTicks = PAUSE_TICKS_AT_START;  // ticks the poll cycle still stays quiet
    int deviceErrorCode = 0;                             // last parsed reply to "?err"
};

// Ranges of the values a user types; values from the device are not checked against them.
inline constexpr double ENC_PERIOD_MIN_MM = 0.0;
inline constexpr double ENC_PERIOD_MAX_MM = 10.0;
inline constexpr double ORIGIN_OFFSET_MIN_MM = -1000.0;
inline constexpr double ORIGIN_OFFSET_MAX_MM = 1000.0;

// Value lists of the configuration controls (UTF-8). The machine-zero mode list is language-dependent
// and lives with the interface texts; its item index is originMode.
inline constexpr int ENCODER_TYPE_COUNT = 3;
inline constexpr const char* EncoderTypeList[ENCODER_TYPE_COUNT] = {"1 - TTL/RS422", "2 - MR analog",
                                                                    "3 - 1Vpp analog"};
inline constexpr int UNIT_COUNT = 6;
inline constexpr const char* UnitList[UNIT_COUNT] = {"\u00b5m", "mm", "cm", "m", "inch", "mil"};
// Millimetres per unit of each UnitList entry.
inline constexpr double UnitMillimetres[UNIT_COUNT] = {0.001, 1.0, 10.0, 1000.0, 25.4, 0.0254};
inline constexpr int DECIMAL_PLACES_COUNT = 7;
inline constexpr const char* DecimalPlacesList[DECIMAL_PLACES_COUNT] = {"0", "1", "2", "3", "4", "5", "6"};
inline constexpr int MACHINE_ZERO_MODE_COUNT = 4;
enum OriginMode : int { MODE_NOT_USED = 0, MODE_PER_INSTRUCTION = 1, MODE_PER_SWITCH = 2, MODE_PER_MARK = 3 };

inline constexpr int ENC_TYPE_TTL = 1;
inline constexpr int ENC_TYPE_MR = 2;        // fixed signal period, see MR_PERIOD_TEXT
inline constexpr int ENC_TYPE_1VPP = 3;
inline constexpr char MR_PERIOD_TEXT[] = "0.500000";

// Control -> field, for a list selection (-1 = none selected).
int encTypeForItem(int item);       // item + 1; none gives 1
int dimForItem(int item);           // item; none gives 1
int originModeForItem(int item);    // item; none gives 0
int resolutionForItem(int item);    // item; none gives 3
// Field -> control.
int typeItemForEncType(int encType);  // 1,2,3 -> 0,1,2; anything else -> 0

// Encoder count sent for the axes in use (none in use still sends 1).
int encoderCountForActive(const int active[AXIS_COUNT]);
// The in-use pattern for an encoder count read back; false (nothing changed) for any n but 1..3.
bool applyEncoderCount(int n, int active[AXIS_COUNT]);

// Machine-zero mode derived from the switch and reference-mark values read back with the offset.
// Returns the new mode, or `current` when the pair is not one of the four known ones.
int originModeFromDevice(int sw, int ref, double offset, int current);
// True when the pair (with the offset) was recognised; a pair not received counts as unrecognised.
bool originPairRecognised(int sw, int ref);

// The two commands of a mode, in the order they go out: the one that writes 0 first.
struct OriginCommand {
    bool isSwitch;  // "!originsw" when true, "!originref" otherwise
    int value;
};
// False for a mode outside 0..3 (nothing is sent for that axis).
bool originCommandsForMode(int mode, OriginCommand out[2]);

}  // namespace device
