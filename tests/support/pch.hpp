// Precompiled for the test binaries: the program's precompiled header and GoogleTest.
#pragma once

#include "core/pch.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
