#pragma once

#include "support/exceptions.hpp"
