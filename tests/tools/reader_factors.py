#!/usr/bin/env python3
"""Independent computation of the loss-law factors that the reader derives.

Every stored value is rounded to a 32-bit float (struct 'f'); arithmetic in between is
Python's double, in the written order. Prints the factors as exact float values (hex) and
decimal, for the expectations in tests/calc/reader_test.cc.
"""
import struct


def f32(x):
    return struct.unpack('f', struct.pack('f', x))[0]


def factors(density, viscosity, local_loss, loss_constant):
    rho, nu, k, c = f32(density), f32(viscosity), f32(local_loss), f32(loss_constant)
    product = rho * k * c
    power = 1.0
    for _ in range(4):
        power = power * product
    x = f32(power)
    return f32(x * 0.01), f32(1922.0 * x * nu)


for name, constant in (('low pressure', 7.0), ('medium/high pressure', 0.00145)):
    roughness, viscosity = factors(0.73, 14.3e-6, 1.1, constant)
    print(f'{name}: roughnessFactor {roughness!r} ({roughness.hex()}), '
          f'viscosityFactor {viscosity!r} ({viscosity.hex()})')
print('0.00145 as float:', f32(0.00145).hex())
