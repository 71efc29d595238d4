#!/usr/bin/env korvi
ua:1
ua+nosuch
