-- The financial reports read an association's invoices by due date; the association-only index
-- left that to a sort of every row.
create index member_invoices_association_due_idx
  on public.member_invoices (association_id, due_date);
