#!/usr/bin/env korvi
bs:3
