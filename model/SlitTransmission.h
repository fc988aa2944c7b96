#pragma once
// Transmission of sound through a slit-shaped leak. Kept apart from the rest of
// the project model (no dependencies) so that the SEA modeller links the same
// formula the optimiser and the result windows use.

// omega: angular frequency (2*pi*f) in rad/s; scale: divisor of the result
// (1.0 for every caller); depth and width of the slit in m; flowResistance of
// its filling. Returns the transmission coefficient, 0 when omega, depth or
// width is not above 0 (or not a number).
double CalcSlitTransmission(double omega, double scale, double depth, double width,
                            double flowResistance);
