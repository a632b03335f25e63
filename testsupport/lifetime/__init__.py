"""Lifetimes observed: GDB watches a program run, and the run is checked
against rules of which call writes each line. What each call does, and the
formats of the log, the rules, the table and the picture: README.md."""

from .model import RulesError, carry_over, check, check_truth, read_rules
from .picture import render
from .table import TableError, format_table, parse_table
from .watch import Failed, Unavailable, observe

__all__ = ["Failed", "RulesError", "TableError", "Unavailable", "carry_over", "check", "check_truth",
           "format_table", "observe", "parse_table", "read_rules", "render"]
