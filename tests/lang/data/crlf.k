#!/usr/bin/env korvi
la:1
lb:la+1
lb
