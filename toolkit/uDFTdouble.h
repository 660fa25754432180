#pragma once

// The radix-2 FFT of the toolkit.

#include "toolkit/fft.h"
