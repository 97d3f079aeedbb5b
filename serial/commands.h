#pragma once
// Every command the tool sends, in the form in which it is formatted. "\r" is the carriage return that
// frames a command; replies end with one too. Per-axis commands take the axis letter ('x', 'y', 'z')
// for %c. Nothing else in the code spells a command.
namespace serial::cmd {

inline constexpr int BUFFER_SIZE = 64;        // every command and every reply
inline constexpr int ENCNUMBER_BUFFER_SIZE = 32;  // "!encnumber" from the Active boxes
inline constexpr int ZERO_BUFFER_SIZE = 16;   // "!pos x 0"

// Resynchronisation: a lone CR; whatever is waiting afterwards is dropped.
inline constexpr char RESYNC[] = "\r";

// Identification, the only query without a leading CR.
inline constexpr char IDENTIFY[] = "?version\r";

// Queries.
inline constexpr char VERSION[] = "\r?version\r";
inline constexpr char POS[] = "\r?pos\r";                        // "%f %f %f"
inline constexpr char ENC_REF_STATUS[] = "\r?encrefstatusl\r";   // "%d %d %d"
inline constexpr char SW_REF_STATUS[] = "\r?swrefstatusl\r";     // "%d %d %d"
inline constexpr char ENC_AMP[] = "\r?encamp\r";                 // "%d %d %d"
inline constexpr char ERR[] = "\r?err\r";                        // "%d"
inline constexpr char ENC_TYPE_Q[] = "\r?enctype\r";             // "%d %d %d"
inline constexpr char ENC_PERIOD_Q[] = "\r?encperiod\r";         // "%lf %lf %lf"
inline constexpr char ENC_DIR_Q[] = "\r?encdir\r";               // "%d %d %d"
inline constexpr char DIM_Q[] = "\r?dim\r";                      // "%d %d %d"
inline constexpr char ORIGIN_OFFSET_Q[] = "\r?originoffset\r";   // "%lf %lf %lf"
inline constexpr char ORIGIN_SW_Q[] = "\r?originsw\r";           // "%d %d %d"
inline constexpr char ORIGIN_REF_Q[] = "\r?originref\r";         // "%d %d %d"
inline constexpr char RESOLUTION_Q[] = "\r?resolution\r";       // "%d"
inline constexpr char ENC_NUMBER_Q[] = "\r?encnumber\r";         // "%d"

// Settings (no reply is read, except after SAVE).
inline constexpr char ZERO_AXIS[] = "!pos %c 0\r";               // no leading CR
inline constexpr char ENC_NUMBER[] = "\r!encnumber %d\r";
inline constexpr char ENC_TYPE[] = "\r!enctype %c %d\r";
inline constexpr char ENC_PERIOD[] = "\r!encperiod %.10lf %.10lf %.10lf\r";
inline constexpr char ENC_DIR[] = "\r!encdir %d %d %d\r";
inline constexpr char DIM[] = "\r!dim %d %d %d\r";
inline constexpr char ORIGIN_OFFSET[] = "\r!originoffset %.4lf %.4lf %.4lf\r";
inline constexpr char ORIGIN_SW[] = "\r!originsw %c %d\r";
inline constexpr char ORIGIN_REF[] = "\r!originref %c %d\r";
inline constexpr char RESOLUTION[] = "\r!resolution %d\r";
inline constexpr char SAVE[] = "\r!save\r";

// What a device must answer to the identification query.
inline constexpr char DEVICE_ID_TEXT[] = "Pelimorvant 3D";

}  // namespace serial::cmd
