#pragma once

// Character classes of the readers of printed values, and the look-alikes OCR takes for each
// other, shared by the readers of amounts, dates and identifiers.

#include <cctype>

namespace korvel::extraction {

inline bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
inline bool is_upper(char c) {
    return c >= 'A' && c <= 'Z';
}
inline bool is_alpha(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}
inline bool is_alnum(char c) {
    return is_digit(c) || is_alpha(c);
}

// What OCR reads for a printed digit or letter of the other kind: "S114" for "SI14", "SIOO" for
// "SI00", "SlI2" for "SI12". Where a position can only hold one kind, the other kind's look-alike
// is taken for it; a check digit then decides whether the repaired reading stands.
inline char as_digit(char c) {
    switch (c) {
    case 'O':
    case 'o':
    case 'D':
    case 'Q':
        return '0';
    case 'I':
    case 'i':
    case 'l':
    case '|':
        return '1';
    case 'Z':
    case 'z':
        return '2';
    case 'S':
    case 's':
        return '5';
    case 'G':
        return '6';
    case 'B':
        return '8';
    default:
        return c;
    }
}

inline char as_letter(char c) {
    switch (c) {
    case '0':
        return 'O';
    case '1':
    case 'l':
    case '|':
        return 'I';
    case '2':
        return 'Z';
    case '5':
        return 'S';
    case '6':
        return 'G';
    case '8':
        return 'B';
    default:
        return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
}

inline bool digit_like(char c) {
    return is_digit(as_digit(c));
}
inline bool letter_like(char c) {
    return is_upper(as_letter(c));
}

} // namespace korvel::extraction
