// The framework's signed arbitrary-precision integer: sign and magnitude, the magnitude an array of
// 16-bit digits, least significant first.
//
// Objects live in guest memory. Operations that give a new value construct it in storage the caller
// provides (`result`) and return that address; in-place forms change the object and return it.
// Zero may carry the negative flag (a negative zero); it compares equal to zero.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "rex/image.h"
#include "rex/layout.h"
#include "rex/title_function.h"
#include "rex/virtual.h"

namespace title::framework {

struct BigInt {
  rex::be<uint32_t> vtable;
  uint8_t negative;  // 1 when the value is negative
  rex::Pad<3> pad0;
  rex::GuestPtr<rex::be<uint16_t>> digits;  // owned; null while capacity is 0
  rex::be<int32_t> used;                    // digits that belong to the value
  rex::be<int32_t> capacity;                // digits allocated
};
GUEST_FIELD(BigInt, vtable, 0);
GUEST_FIELD(BigInt, negative, 4);
GUEST_FIELD(BigInt, digits, 8);
GUEST_FIELD(BigInt, used, 12);
GUEST_FIELD(BigInt, capacity, 16);
GUEST_SIZE(BigInt, 20);

using BigIntPtr = rex::GuestPtr<BigInt>;

// Digits of the first array; arrays grow by doubling from there.
inline constexpr int32_t kBigIntFirstCapacity = 8;

// Construction and lifetime.
TITLE_FUNCTION_AUTO(BigIntPtr, BigIntConstruct, (BigIntPtr self));
TITLE_FUNCTION_AUTO(BigIntPtr, BigIntFromInt, (BigIntPtr self, int32_t value));
TITLE_FUNCTION_AUTO(BigIntPtr, BigIntFromInt64, (BigIntPtr self, int64_t value));
TITLE_FUNCTION_AUTO(BigIntPtr, BigIntCopyConstruct, (BigIntPtr self, BigIntPtr other));
TITLE_FUNCTION_AUTO(BigIntPtr, BigIntAssign, (BigIntPtr self, BigIntPtr other));
TITLE_FUNCTION_AUTO(void, BigIntDestruct, (BigIntPtr self));
// The virtual destructor's deleting form: frees the digit array, then the object.
TITLE_FUNCTION_AUTO(void, BigIntDeletingDestructor, (BigIntPtr self));
TITLE_FUNCTION_AUTO(void, BigIntReserve, (BigIntPtr self, int32_t count));
TITLE_FUNCTION_AUTO(void, BigIntGrow, (BigIntPtr self));

// Digits and bits.
TITLE_FUNCTION_AUTO(int32_t, BigIntDigitCount, (BigIntPtr self));
TITLE_FUNCTION_AUTO(bool, BigIntIsNegative, (BigIntPtr self));
TITLE_FUNCTION_AUTO(uint16_t, BigIntTopDigit, (BigIntPtr self));
TITLE_FUNCTION_AUTO(uint16_t, BigIntDigitAt, (BigIntPtr self, int32_t index));
TITLE_FUNCTION_AUTO(void, BigIntSetDigit, (BigIntPtr self, int32_t index, uint16_t value));
TITLE_FUNCTION_AUTO(bool, BigIntIsEven, (BigIntPtr self));
TITLE_FUNCTION_AUTO(bool, BigIntIsOdd, (BigIntPtr self));
TITLE_FUNCTION_AUTO(bool, BigIntTestBit, (BigIntPtr self, int32_t bit));
TITLE_FUNCTION_AUTO(void, BigIntSetBit, (BigIntPtr self, int32_t bit));
TITLE_FUNCTION_AUTO(int32_t, BigIntBitLength, (BigIntPtr self));
TITLE_FUNCTION_AUTO(void, BigIntSetZero, (BigIntPtr self));
TITLE_FUNCTION_AUTO(void, BigIntTrim, (BigIntPtr self));
TITLE_FUNCTION_AUTO(int32_t, BigIntToInt, (BigIntPtr self));

// Comparisons (signed order; a negative zero is zero).
TITLE_FUNCTION_AUTO(bool, BigIntEquals, (BigIntPtr a, BigIntPtr b));
TITLE_FUNCTION_AUTO(bool, BigIntNotEquals, (BigIntPtr a, BigIntPtr b));
TITLE_FUNCTION_AUTO(bool, BigIntLessThan, (BigIntPtr a, BigIntPtr b));
TITLE_FUNCTION_AUTO(bool, BigIntGreaterThan, (BigIntPtr a, BigIntPtr b));
TITLE_FUNCTION_AUTO(bool, BigIntGreaterOrEqual, (BigIntPtr a, BigIntPtr b));
TITLE_FUNCTION_AUTO(bool, BigIntLessOrEqual, (BigIntPtr a, BigIntPtr b));

// Shifts of the magnitude; the sign stays.
TITLE_FUNCTION_AUTO(void, BigIntShiftLeftBits, (BigIntPtr self, int32_t count));
TITLE_FUNCTION_AUTO(void, BigIntShiftRightBits, (BigIntPtr self, int32_t count));
TITLE_FUNCTION_AUTO(BigIntPtr, BigIntShiftedLeft, (BigIntPtr result, BigIntPtr self, int32_t count));
TITLE_FUNCTION_AUTO(BigIntPtr, BigIntShiftedRight, (BigIntPtr result, BigIntPtr self, int32_t count));
TITLE_FUNCTION_AUTO(BigIntPtr, BigIntShiftLeft, (BigIntPtr self, int32_t count));
TITLE_FUNCTION_AUTO(BigIntPtr, BigIntShiftRight, (BigIntPtr self, int32_t count));

// Bitwise operations on magnitudes (results non-negative) and the sign.
TITLE_FUNCTION_AUTO(BigIntPtr, BigIntBitOr, (BigIntPtr result, BigIntPtr a, BigIntPtr b));
TITLE_FUNCTION_AUTO(BigIntPtr, BigIntBitAnd, (BigIntPtr result, BigIntPtr a, BigIntPtr b));
TITLE_FUNCTION_AUTO(BigIntPtr, BigIntOr, (BigIntPtr self, BigIntPtr b));
TITLE_FUNCTION_AUTO(BigIntPtr, BigIntAnd, (BigIntPtr self, BigIntPtr b));
TITLE_FUNCTION_AUTO(BigIntPtr, BigIntNegated, (BigIntPtr result, BigIntPtr self));

// Arithmetic. Division truncates toward zero; the remainder takes the dividend's sign.
TITLE_FUNCTION_AUTO(BigIntPtr, BigIntSum, (BigIntPtr result, BigIntPtr a, BigIntPtr b));
TITLE_FUNCTION_AUTO(BigIntPtr, BigIntDifference, (BigIntPtr result, BigIntPtr a, BigIntPtr b));
TITLE_FUNCTION_AUTO(BigIntPtr, BigIntProduct, (BigIntPtr result, BigIntPtr a, BigIntPtr b));
TITLE_FUNCTION_AUTO(BigIntPtr, BigIntQuotient, (BigIntPtr result, BigIntPtr a, BigIntPtr b));
TITLE_FUNCTION_AUTO(BigIntPtr, BigIntRemainder, (BigIntPtr result, BigIntPtr a, BigIntPtr b));
TITLE_FUNCTION_AUTO(BigIntPtr, BigIntAdd, (BigIntPtr self, BigIntPtr b));
TITLE_FUNCTION_AUTO(BigIntPtr, BigIntSubtract, (BigIntPtr self, BigIntPtr b));
TITLE_FUNCTION_AUTO(BigIntPtr, BigIntMultiply, (BigIntPtr self, BigIntPtr b));
TITLE_FUNCTION_AUTO(BigIntPtr, BigIntDivide, (BigIntPtr self, BigIntPtr b));
TITLE_FUNCTION_AUTO(BigIntPtr, BigIntModulo, (BigIntPtr self, BigIntPtr b));
// A zero divisor logs "big integer division by zero" and gives quotient 0, remainder = dividend.
TITLE_FUNCTION_AUTO(void, BigIntDivMod, (BigIntPtr dividend, BigIntPtr divisor, BigIntPtr quotient, BigIntPtr remainder));
TITLE_FUNCTION_AUTO(BigIntPtr, BigIntIncrement, (BigIntPtr self));
TITLE_FUNCTION_AUTO(BigIntPtr, BigIntPostIncrement, (BigIntPtr result, BigIntPtr self));
TITLE_FUNCTION_AUTO(BigIntPtr, BigIntPower, (BigIntPtr result, BigIntPtr base, int32_t count));
TITLE_FUNCTION_AUTO(BigIntPtr, BigIntPowMod, (BigIntPtr result, BigIntPtr base, BigIntPtr exponent, BigIntPtr modulus));
TITLE_FUNCTION_AUTO(BigIntPtr, BigIntGcd, (BigIntPtr result, BigIntPtr a, BigIntPtr b));
// The inverse of the smaller argument modulo the larger; both positive and coprime. A zero argument
// logs an error and gives 0.
TITLE_FUNCTION_AUTO(BigIntPtr, BigIntModInverse, (BigIntPtr result, BigIntPtr x, BigIntPtr y));
// A random value below 2^bits from the C runtime's Rand; not trimmed.
TITLE_FUNCTION_AUTO(BigIntPtr, BigIntRandom, (BigIntPtr result, int32_t bits));
// Trial division by the small-prime table, then five Miller-Rabin rounds.
TITLE_FUNCTION_AUTO(int32_t, BigIntIsProbablePrime, (BigIntPtr n));

// Conversions.
TITLE_FUNCTION_AUTO(BigIntPtr, BigIntFromHexString, (BigIntPtr self, rex::GuestPtr<char> text, uint32_t length));
TITLE_FUNCTION_AUTO(BigIntPtr, BigIntFromMd5Digest, (BigIntPtr self, rex::GuestPtr<uint8_t> bytes, uint32_t length, int32_t bits));
// A new NUL-terminated text of the magnitude in hexadecimal (operator new[]; the caller frees it).
TITLE_FUNCTION_AUTO(rex::GuestPtr<char>, BigIntToHexString, (BigIntPtr self));
// Writes the value in decimal (the sign text before a negative value).
std::ostream& BigIntWriteDecimal(BigIntPtr self, std::ostream& stream);

// The class's virtual interface: the deleting destructor alone.
#define BIG_INT_VIRTUALS(X) X(0, DeletingDestructor, void, (BigIntPtr self), BigIntDeletingDestructor)
REX_VIRTUAL_INTERFACE(BigIntVt, 1, BIG_INT_VIRTUALS);
// The class's guest vtable, title data placed with the image.
extern const rex::image::SyntheticVtable kBigIntVtable;

// The small-prime table is a title global: an array of big integers, one for each odd prime below
// 256, built by BigIntBuildSmallPrimeTable in the start-up list, which registers
// BigIntDestroySmallPrimeTable in the exit list.
TITLE_FUNCTION_AUTO(void, BigIntBuildSmallPrimeTable, ());
TITLE_FUNCTION_AUTO(void, BigIntDestroySmallPrimeTable, ());
// The first of the small-prime table's 53 entries.
BigIntPtr SmallPrimeTable();

}  // namespace title::framework
