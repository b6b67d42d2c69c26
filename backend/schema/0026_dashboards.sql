-- Offline income and expenses, as far as the dashboards read them: the records with their keys and
-- read rights. The governance feature that writes them extends these tables; it never re-creates
-- them.

create table if not exists public.offline_payments (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null references public.associations (id) on delete cascade,
  title text not null,
  category text default 'other',
  source_name text,
  amount numeric(14, 2) not null check (amount > 0),
  currency text,
  payment_method text default 'other',
  transaction_reference text,
  payment_date timestamptz,
  received_by_name text,
  description text,
  linked_member_id uuid,
  linked_project_id uuid,
  linked_event_id uuid,
  linked_fundraiser_id uuid,
  tags text[] default '{}',
  status text not null default 'pending'
    check (status in ('pending', 'queried', 'approved', 'rejected', 'cancelled')),
  created_by uuid references public.users (id) on delete set null,
  created_by_name text,
  reviewed_by uuid references public.users (id) on delete set null,
  reviewed_by_name text,
  reviewed_at timestamptz,
  review_note text,
  created_at timestamptz default now(),
  updated_at timestamptz default now()
);
create index if not exists offline_payments_association_status
  on public.offline_payments (association_id, status);

create table if not exists public.expenses (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null references public.associations (id) on delete cascade,
  title text not null,
  category text default 'misc',
  amount numeric(14, 2) not null check (amount > 0),
  currency text,
  expense_date timestamptz,
  vendor_name text,
  payment_method text,
  description text default '',
  linked_project_id uuid,
  linked_meeting_id uuid,
  linked_event_id uuid,
  urgency text default 'normal',
  notes text,
  tags text[] default '{}',
  status text not null default 'pending'
    check (status in ('pending', 'queried', 'approved', 'rejected', 'cancelled')),
  created_by uuid references public.users (id) on delete set null,
  created_by_name text,
  reviewed_by uuid references public.users (id) on delete set null,
  reviewed_by_name text,
  reviewed_at timestamptz,
  review_note text,
  created_at timestamptz default now(),
  updated_at timestamptz default now()
);
create index if not exists expenses_association_status on public.expenses (association_id, status);

alter table public.offline_payments enable row level security;
alter table public.expenses enable row level security;

-- Readers: the association's finance managers, and platform staff.
create policy offline_payments_select on public.offline_payments for select to authenticated
  using (kelmar.is_finance_manager(association_id) or kelmar.is_staff());
create policy expenses_select on public.expenses for select to authenticated
  using (kelmar.is_finance_manager(association_id) or kelmar.is_staff());

revoke all on public.offline_payments, public.expenses from anon, authenticated;
grant select on public.offline_payments, public.expenses to authenticated;
grant all on public.offline_payments, public.expenses to service_role;
