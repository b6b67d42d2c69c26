-- Association finance: dues rules and their assignments, member invoices with late fees,
-- contribution campaigns on projects, manual payments with proofs, receipts, platform fees, the
-- ledger, payment settings and payout accounts, and the server's invoice automation.
--
-- Rights: the finance readers of an association (administrator, treasurer, secretary, financial
-- secretary) read its finance rows; only its finance managers (administrator, treasurer) write
-- them. A member reads their own invoices, payments, proofs and receipts, and writes only what
-- paying their own invoice needs: a pending manual payment (fees set here), its proof, the
-- invoice's move to "pending_confirmation", and their own contribution invoice for an active
-- campaign. Payments are decided here: "approved" or "rejected" only from
-- "pending_confirmation", by a manager, and an invoice turns "paid" only once a payment of it is
-- approved (or by the server). Document numbers come from sequences, whatever a client sends.
-- Invoice generation, late fees and status changes are the server's, run by
-- kelmar.run_finance_automation_for under one lock per association.

-- Reusable pieces --------------------------------------------------------------------------------

-- The zone the association's calendar days and month steps are counted in: its `timezone`, or
-- UTC when that is unset or not a zone PostgreSQL knows.
create or replace function kelmar.finance_zone(a uuid) returns text
language plpgsql stable security definer set search_path = '' as $$
declare
  z text;
begin
  select nullif(btrim(s.timezone), '') into z from public.associations s where s.id = a;
  if z is null then
    return 'UTC';
  end if;
  perform now() at time zone z;
  return z;
exception when others then
  return 'UTC';
end
$$;

-- The pure helpers below name only built-ins and schema-qualified functions and set no search
-- path, so that the planner inlines them into the automation's set-based statements.

-- A stored frequency text read as the client reads it: trimmed, lower-cased, "one-time" taken as
-- "one_time", anything unknown as "monthly".
create or replace function kelmar.finance_frequency(f text) returns text
language sql immutable as $$
  select case x when 'one-time' then 'one_time'
                when 'weekly' then x when 'monthly' then x when 'quarterly' then x
                when 'yearly' then x when 'custom' then x when 'one_time' then x
                else 'monthly' end
  from (select lower(btrim(coalesce(f, ''))) as x) s
$$;

-- One dues cycle forward. Month and year steps take the local year, month, day and hour, set
-- minutes and seconds to zero and let a day past the month's end run into the next month
-- (31 January steps to 3 March in a common year); the other steps are fixed durations.
create or replace function kelmar.finance_advance_date(d timestamptz, frequency text,
                                                       custom_days integer, zone text)
returns timestamptz
language plpgsql immutable set search_path = '' as $$
declare
  f text := kelmar.finance_frequency(frequency);
  l timestamp := d at time zone zone;
  months integer;
begin
  case f
    when 'weekly' then return d + interval '604800 seconds';
    when 'custom' then return d + make_interval(secs => coalesce(custom_days, 30) * 86400);
    when 'one_time' then return d + interval '315360000 seconds';
    else
      months := case f when 'quarterly' then 3 when 'yearly' then 12 else 1 end;
      return (date_trunc('month', l) + make_interval(months => months)
              + make_interval(days => extract(day from l)::integer - 1)
              + make_interval(hours => extract(hour from l)::integer)) at time zone zone;
  end case;
end
$$;

-- The moment an invoice starts to be late: 23:59:59 of its local due day plus the grace days.
create or replace function kelmar.finance_late_start(due timestamptz, grace_days integer,
                                                     zone text)
returns timestamptz
language sql immutable as $$
  select ((((due at time zone zone)::date + time '23:59:59') at time zone zone)
          + make_interval(secs => coalesce(grace_days, 0) * 86400))
$$;

-- The late fee at `at`: the base once late, plus 2 % of the base per whole day since, rounded
-- half away from zero to the cent; 0 without a base.
create or replace function kelmar.finance_late_fee(due timestamptz, grace_days integer,
                                                   at timestamptz, base numeric, zone text)
returns numeric
language sql immutable as $$
  select case
           when coalesce(base, 0) <= 0 or due is null then 0::numeric
           when at > kelmar.finance_late_start(due, grace_days, zone) then
             round(base + 0.02 * base
                   * floor(extract(epoch from at - kelmar.finance_late_start(due, grace_days, zone))
                           / 86400), 2)
           else 0::numeric
         end
$$;

-- "INV-2027-000042": the prefix, the year in the association's zone and the sequence.
create or replace function kelmar.finance_document_number(prefix text, a uuid, n bigint)
returns text
language sql stable set search_path = '' as $$
  select prefix || '-' || to_char(now() at time zone kelmar.finance_zone(a), 'YYYY') || '-'
         || case when length(n::text) >= 6 then n::text else lpad(n::text, 6, '0') end
$$;

revoke execute on function kelmar.finance_zone(uuid), kelmar.finance_frequency(text),
  kelmar.finance_advance_date(timestamptz, text, integer, text),
  kelmar.finance_late_start(timestamptz, integer, text),
  kelmar.finance_late_fee(timestamptz, integer, timestamptz, numeric, text),
  kelmar.finance_document_number(text, uuid, bigint) from public;
grant execute on function kelmar.finance_zone(uuid), kelmar.finance_frequency(text),
  kelmar.finance_advance_date(timestamptz, text, integer, text),
  kelmar.finance_late_start(timestamptz, integer, text),
  kelmar.finance_late_fee(timestamptz, integer, timestamptz, numeric, text),
  kelmar.finance_document_number(text, uuid, bigint) to authenticated, service_role;

-- The caller's association when the caller is one of its finance readers (else null). Policies
-- compare a row's association with it through an uncorrelated subquery, evaluated once per
-- statement instead of once per row.
create or replace function kelmar.my_finance_reader_association() returns uuid
language sql stable security definer set search_path = '' as $$
  select u.association_id from public.users u
  where u.id = auth.uid() and u.is_active is not false
    and kelmar.norm_role(u.role_slug) = any (array['assoc_admin', 'treasurer', 'secretary',
                                                   'financial_secretary'])
$$;
revoke execute on function kelmar.my_finance_reader_association() from public;
grant execute on function kelmar.my_finance_reader_association() to authenticated, service_role;

-- Projects (the projects feature extends this table; it never re-creates it) ----------------------

create table if not exists public.projects (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null,
  uploaded_by uuid,
  project_name text not null,
  project_type text,
  description text,
  location text,
  start_date date,
  end_date date,
  status text default 'planning',
  cover_image_url text,
  cover_image_path text,
  images jsonb not null default '[]',
  budget numeric(14,2),
  completion_percentage integer default 0,
  volunteers_count integer default 0,
  is_active boolean not null default true,
  created_at timestamptz default now(),
  updated_at timestamptz,
  constraint projects_association_id_fkey foreign key (association_id)
    references public.associations (id) on delete cascade,
  constraint projects_uploaded_by_fkey foreign key (uploaded_by)
    references public.users (id) on delete set null
);
create index if not exists projects_association_idx
  on public.projects (association_id, created_at desc);

drop policy if exists projects_select_members on public.projects;
drop policy if exists projects_select_staff on public.projects;
drop policy if exists projects_insert_members on public.projects;
drop policy if exists projects_update_owner on public.projects;
drop policy if exists projects_delete_owner on public.projects;
create policy projects_select_members on public.projects for select
  to authenticated using (kelmar.is_member_of(association_id));
create policy projects_select_staff on public.projects for select
  to authenticated using ((select kelmar.is_staff()));
create policy projects_insert_members on public.projects for insert
  to authenticated
  with check (kelmar.is_member_of(association_id) and uploaded_by = (select auth.uid()));
create policy projects_update_owner on public.projects for update
  to authenticated
  using (uploaded_by = (select auth.uid()) or kelmar.is_assoc_admin(association_id))
  with check (kelmar.is_member_of(association_id));
create policy projects_delete_owner on public.projects for delete
  to authenticated
  using (uploaded_by = (select auth.uid()) or kelmar.is_assoc_admin(association_id));
revoke all on public.projects from anon;
select kelmar.restrict_writes_to_open_associations('public.projects');

-- Platform fee configuration ---------------------------------------------------------------------

create table public.kelmar_platform_fee_config (
  id uuid primary key default gen_random_uuid(),
  percentage_fee numeric,
  fixed_fee numeric(14,2),
  is_active boolean not null default true,
  effective_from timestamptz not null default now()
);
create policy kelmar_platform_fee_config_select on public.kelmar_platform_fee_config for select
  to authenticated using (true);
revoke all on public.kelmar_platform_fee_config from anon, authenticated;
grant select on public.kelmar_platform_fee_config to authenticated;
insert into public.kelmar_platform_fee_config (percentage_fee, fixed_fee, is_active,
                                               effective_from)
  values (1.5, 0, true, '2020-01-01T00:00:00Z');

-- The fee in force: the active row with the latest start, else 1.5 % and 0.
create or replace function kelmar.finance_platform_fee(gross numeric) returns numeric
language sql stable security definer set search_path = '' as $$
  select round(coalesce(gross, 0) * coalesce(c.percentage_fee, 1.5) / 100
               + coalesce(c.fixed_fee, 0), 2)
  from (select 1) one
  left join lateral (select f.percentage_fee, f.fixed_fee from public.kelmar_platform_fee_config f
                     where f.is_active order by f.effective_from desc limit 1) c on true
$$;
revoke execute on function kelmar.finance_platform_fee(numeric) from public;
grant execute on function kelmar.finance_platform_fee(numeric) to authenticated, service_role;

-- Payment settings and payout accounts -----------------------------------------------------------

create table public.association_payment_settings (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null unique,
  currency text,
  settlement_mode text default 'association_direct',
  platform_fee_percentage numeric default 1.5,
  platform_fee_fixed numeric(14,2) default 0,
  platform_fee_waived boolean default false,
  accepts_paypal boolean default false,
  paypal_email text, paypal_merchant_id text, paypal_payment_url text,
  accepts_bank_transfer boolean default false,
  bank_account_name text, bank_name text, bank_account_number text, bank_iban text,
  bank_swift_bic text, bank_routing_code text, bank_country text, bank_currency text,
  bank_payment_instructions text,
  bank_requires_proof boolean default true,
  accepts_stripe boolean default false,
  accepts_cash boolean default false,
  cash_payment_instructions text,
  payout_hold_days integer default 0,
  stripe_account_reference text,
  created_at timestamptz default now(),
  updated_at timestamptz default now(),
  constraint association_payment_settings_association_id_fkey foreign key (association_id)
    references public.associations (id) on delete cascade
);
create policy association_payment_settings_select on public.association_payment_settings
  for select to authenticated
  using (kelmar.is_member_of(association_id) or (select kelmar.is_staff()));
create policy association_payment_settings_insert on public.association_payment_settings
  for insert to authenticated with check (kelmar.is_finance_manager(association_id));
create policy association_payment_settings_update on public.association_payment_settings
  for update to authenticated
  using (kelmar.is_finance_manager(association_id))
  with check (kelmar.is_finance_manager(association_id));
revoke all on public.association_payment_settings from anon;
revoke delete on public.association_payment_settings from authenticated;

create table public.association_payment_accounts (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null unique,
  stripe_account_id text,
  account_type text default 'express',
  charges_enabled boolean not null default false,
  payouts_enabled boolean not null default false,
  details_submitted boolean not null default false,
  onboarding_status text default 'not_connected',
  requirements_currently_due jsonb default '[]',
  requirements_disabled_reason text,
  country text,
  default_currency text,
  account_email text,
  created_at timestamptz default now(),
  updated_at timestamptz default now(),
  constraint association_payment_accounts_association_id_fkey foreign key (association_id)
    references public.associations (id) on delete cascade
);
create policy association_payment_accounts_select on public.association_payment_accounts
  for select to authenticated
  using (kelmar.is_member_of(association_id) or (select kelmar.is_staff()));
revoke all on public.association_payment_accounts from anon, authenticated;
grant select on public.association_payment_accounts to authenticated;

-- Dues rules and assignments ---------------------------------------------------------------------

create table public.dues_rules (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null,
  title text not null,
  description text,
  amount numeric(14,2) not null,
  currency text default 'USD',
  frequency text default 'monthly',
  due_day integer,
  due_date timestamptz,
  custom_cycle_days integer,
  start_date timestamptz not null,
  end_date timestamptz,
  grace_period_days integer default 0,
  late_fee_amount numeric(14,2) default 0,
  auto_reminders boolean default true,
  applies_to_all boolean default true,
  applicable_roles text[] default '{}',
  selected_member_ids uuid[] default '{}',
  exempt_roles text[] default '{}',
  exempt_member_ids uuid[] default '{}',
  auto_generate_invoices boolean default true,
  status text not null default 'active',
  next_generation_at timestamptz,
  last_generated_at timestamptz,
  created_by uuid,
  updated_by uuid,
  created_at timestamptz default now(),
  updated_at timestamptz default now(),
  constraint dues_rules_association_id_fkey foreign key (association_id)
    references public.associations (id) on delete cascade,
  constraint dues_rules_created_by_fkey foreign key (created_by)
    references public.users (id) on delete set null,
  constraint dues_rules_updated_by_fkey foreign key (updated_by)
    references public.users (id) on delete set null,
  constraint dues_rules_values check (
    amount >= 0 and coalesce(late_fee_amount, 0) >= 0 and coalesce(grace_period_days, 0) >= 0
    and coalesce(custom_cycle_days, 1) > 0 and length(title) <= 200
    and coalesce(length(description), 0) <= 4000
    and coalesce(cardinality(applicable_roles), 0) <= 100
    and coalesce(cardinality(exempt_roles), 0) <= 100)
);
create index dues_rules_association_idx on public.dues_rules (association_id, created_at desc);

create policy dues_rules_select on public.dues_rules for select to authenticated
  using (kelmar.is_member_of(association_id) or (select kelmar.is_staff()));
create policy dues_rules_insert on public.dues_rules for insert to authenticated
  with check (kelmar.is_finance_manager(association_id));
create policy dues_rules_update on public.dues_rules for update to authenticated
  using (kelmar.is_finance_manager(association_id))
  with check (kelmar.is_finance_manager(association_id));
create policy dues_rules_delete on public.dues_rules for delete to authenticated
  using (kelmar.is_finance_manager(association_id));
revoke all on public.dues_rules from anon;
select kelmar.restrict_writes_to_open_associations('public.dues_rules');

create table public.dues_assignments (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null,
  dues_rule_id uuid not null,
  member_id uuid not null,
  custom_amount numeric(14,2),
  next_due_at timestamptz,
  status text default 'active',
  is_exempt boolean default false,
  last_invoiced_at timestamptz,
  last_invoice_id uuid,
  updated_at timestamptz default now(),
  constraint dues_assignments_association_id_fkey foreign key (association_id)
    references public.associations (id) on delete cascade,
  constraint dues_assignments_dues_rule_id_fkey foreign key (dues_rule_id)
    references public.dues_rules (id) on delete cascade,
  constraint dues_assignments_member_id_fkey foreign key (member_id)
    references public.users (id) on delete cascade,
  constraint dues_assignments_rule_member_key unique (dues_rule_id, member_id)
);
create index dues_assignments_association_idx
  on public.dues_assignments (association_id, status, next_due_at);

create policy dues_assignments_select on public.dues_assignments for select to authenticated
  using (member_id = (select auth.uid())
         or association_id = (select kelmar.my_finance_reader_association())
         or (select kelmar.is_staff()));
create policy dues_assignments_insert on public.dues_assignments for insert to authenticated
  with check (kelmar.is_finance_manager(association_id)
              and kelmar.user_in_association(member_id, association_id)
              and exists (select 1 from public.dues_rules r
                          where r.id = dues_assignments.dues_rule_id
                            and r.association_id = dues_assignments.association_id));
create policy dues_assignments_update on public.dues_assignments for update to authenticated
  using (kelmar.is_finance_manager(association_id))
  with check (kelmar.is_finance_manager(association_id)
              and kelmar.user_in_association(member_id, association_id)
              and exists (select 1 from public.dues_rules r
                          where r.id = dues_assignments.dues_rule_id
                            and r.association_id = dues_assignments.association_id));
create policy dues_assignments_delete on public.dues_assignments for delete to authenticated
  using (kelmar.is_finance_manager(association_id));
revoke all on public.dues_assignments from anon;
select kelmar.restrict_writes_to_open_associations('public.dues_assignments');

-- Contribution campaigns -------------------------------------------------------------------------

create table public.contribution_campaigns (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null,
  project_id uuid,
  title text not null,
  description text,
  campaign_type text,
  target_amount numeric(14,2),
  amount_per_member numeric(14,2),
  currency text default 'USD',
  is_mandatory boolean default false,
  is_voluntary boolean default false,
  allow_online_payment boolean default true,
  allow_manual_transfer boolean default true,
  status text not null default 'active',
  project_name text,
  project_type text,
  budget numeric(14,2),
  start_date timestamptz,
  due_date timestamptz,
  end_date timestamptz,
  created_by uuid,
  updated_by uuid,
  created_at timestamptz default now(),
  updated_at timestamptz default now(),
  constraint contribution_campaigns_association_id_fkey foreign key (association_id)
    references public.associations (id) on delete cascade,
  constraint contribution_campaigns_project_id_fkey foreign key (project_id)
    references public.projects (id) on delete set null,
  constraint contribution_campaigns_created_by_fkey foreign key (created_by)
    references public.users (id) on delete set null,
  constraint contribution_campaigns_updated_by_fkey foreign key (updated_by)
    references public.users (id) on delete set null,
  constraint contribution_campaigns_values check (
    coalesce(amount_per_member, 0) >= 0 and length(title) <= 300)
);
create index contribution_campaigns_association_idx
  on public.contribution_campaigns (association_id, created_at desc);

create policy contribution_campaigns_select on public.contribution_campaigns for select
  to authenticated
  using (kelmar.is_member_of(association_id) or (select kelmar.is_staff()));
create policy contribution_campaigns_insert on public.contribution_campaigns for insert
  to authenticated
  with check (kelmar.is_finance_manager(association_id)
              and (project_id is null
                   or exists (select 1 from public.projects p
                              where p.id = contribution_campaigns.project_id
                                and p.association_id = contribution_campaigns.association_id)));
create policy contribution_campaigns_update on public.contribution_campaigns for update
  to authenticated
  using (kelmar.is_finance_manager(association_id))
  with check (kelmar.is_finance_manager(association_id)
              and (project_id is null
                   or exists (select 1 from public.projects p
                              where p.id = contribution_campaigns.project_id
                                and p.association_id = contribution_campaigns.association_id)));
create policy contribution_campaigns_delete on public.contribution_campaigns for delete
  to authenticated using (kelmar.is_finance_manager(association_id));
revoke all on public.contribution_campaigns from anon;
select kelmar.restrict_writes_to_open_associations('public.contribution_campaigns');

-- Member invoices: the shell's table, completed ----------------------------------------------------

create sequence public.member_invoices_number_seq;

alter table public.member_invoices
  add column dues_rule_id uuid,
  add column contribution_campaign_id uuid,
  add column assignment_id uuid,
  add column invoice_number text,
  add column title text not null default '',
  add column description text,
  add column invoice_kind text not null default 'dues',
  add column amount numeric(14,2) not null default 0,
  add column late_fee_amount numeric(14,2) not null default 0,
  add column currency text default 'USD',
  add column due_date timestamptz,
  add column issued_for_period_start timestamptz,
  add column issued_for_period_end timestamptz,
  add column payment_method text,
  add column paid_at timestamptz,
  add column notes text,
  add column created_by uuid,
  add column cancelled_at timestamptz,
  add constraint member_invoices_dues_rule_id_fkey foreign key (dues_rule_id)
    references public.dues_rules (id) on delete set null,
  add constraint member_invoices_contribution_campaign_id_fkey
    foreign key (contribution_campaign_id)
    references public.contribution_campaigns (id) on delete set null,
  add constraint member_invoices_assignment_id_fkey foreign key (assignment_id)
    references public.dues_assignments (id) on delete set null,
  add constraint member_invoices_created_by_fkey foreign key (created_by)
    references public.users (id) on delete set null,
  add constraint member_invoices_values check (
    amount >= 0 and late_fee_amount >= 0 and invoice_kind in ('dues', 'contribution')
    and status in ('unpaid', 'overdue', 'pending_confirmation', 'paid', 'rejected', 'cancelled')
    and length(title) <= 300 and coalesce(length(description), 0) <= 4000
    and coalesce(length(notes), 0) <= 2000 and coalesce(length(payment_method), 0) <= 60);

update public.member_invoices
  set invoice_number = kelmar.finance_document_number(
        'INV', association_id, nextval('public.member_invoices_number_seq'))
  where invoice_number is null;
alter table public.member_invoices alter column invoice_number set not null;

create unique index member_invoices_number_key on public.member_invoices (invoice_number);
create unique index member_invoices_cycle_key
  on public.member_invoices (assignment_id, member_id, issued_for_period_start)
  where invoice_kind = 'dues' and status <> 'cancelled';
create unique index member_invoices_mandatory_key
  on public.member_invoices (contribution_campaign_id, member_id)
  where notes = 'Mandatory project contribution invoice' and status <> 'cancelled';
create index member_invoices_assignment_idx
  on public.member_invoices (assignment_id, issued_for_period_start);
create index member_invoices_rule_idx on public.member_invoices (dues_rule_id);
create index member_invoices_campaign_idx on public.member_invoices (contribution_campaign_id);

-- Numbers are the backend's; a client's created_by is always itself.
create or replace function kelmar.member_invoices_number() returns trigger
language plpgsql set search_path = '' as $$
begin
  new.invoice_number := kelmar.finance_document_number(
    'INV', new.association_id, nextval('public.member_invoices_number_seq'));
  if kelmar.is_client_request() then
    new.created_by := auth.uid();
  end if;
  return new;
end
$$;
create trigger member_invoices_10_number before insert on public.member_invoices
  for each row execute function kelmar.member_invoices_number();

-- A member's own contribution invoice: unpaid, for an active campaign of the association, with
-- the campaign's share on a mandatory-only campaign and none of the server's columns.
create or replace function kelmar.member_invoices_member_insert() returns trigger
language plpgsql set search_path = '' as $$
declare
  c public.contribution_campaigns;
begin
  if not kelmar.is_client_request() or kelmar.is_finance_manager(new.association_id) then
    return new;
  end if;
  select * into c from public.contribution_campaigns
    where id = new.contribution_campaign_id and association_id = new.association_id;
  if c.id is null or c.status <> 'active' then
    raise exception 'This contribution campaign is no longer accepting payments.'
      using errcode = '42501';
  end if;
  if new.amount <= 0 or (c.is_mandatory is true and c.is_voluntary is not true
                         and new.amount <> c.amount_per_member) then
    raise exception 'Enter a valid contribution amount before continuing.'
      using errcode = '42501';
  end if;
  if coalesce(new.notes, '') not in ('Project contribution invoice',
                                     'Additional project contribution invoice',
                                     'Mandatory project contribution invoice') then
    raise exception 'notes not allowed' using errcode = '42501';
  end if;
  new.late_fee_amount := 0;
  new.currency := coalesce(c.currency, new.currency);
  new.paid_at := null;
  new.cancelled_at := null;
  new.payment_method := null;
  return new;
end
$$;
create trigger member_invoices_20_member_insert before insert on public.member_invoices
  for each row execute function kelmar.member_invoices_member_insert();

-- What client writes may change: a manager anything but "paid" without an approved payment; the
-- member only the move of their own invoice to "pending_confirmation" with its method.
create or replace function kelmar.member_invoices_guard() returns trigger
language plpgsql set search_path = '' as $$
begin
  if not kelmar.is_client_request() then
    return new;
  end if;
  new.invoice_number := old.invoice_number;
  if kelmar.is_finance_manager(old.association_id) then
    if new.status = 'paid' and old.status <> 'paid'
       and not exists (select 1 from public.member_payments p
                       where p.invoice_id = old.id and p.status = 'approved') then
      raise exception 'an invoice is paid only by an approved payment' using errcode = '42501';
    end if;
    return new;
  end if;
  if old.status not in ('unpaid', 'overdue', 'rejected') or new.status <> 'pending_confirmation'
     or kelmar.changed_columns(to_jsonb(old), to_jsonb(new))
        <@ array['status', 'payment_method', 'updated_at'] is not true then
    raise exception 'only submitting a payment for this invoice is allowed'
      using errcode = '42501';
  end if;
  return new;
end
$$;
create trigger member_invoices_30_guard before update on public.member_invoices
  for each row execute function kelmar.member_invoices_guard();

drop policy member_invoices_select_finance on public.member_invoices;
create policy member_invoices_select_finance on public.member_invoices for select
  to authenticated using (association_id = (select kelmar.my_finance_reader_association()));
drop policy member_invoices_insert_finance on public.member_invoices;
drop policy member_invoices_update_finance on public.member_invoices;
create policy member_invoices_insert_finance on public.member_invoices for insert
  to authenticated
  with check (kelmar.is_finance_manager(association_id)
              and kelmar.user_in_association(member_id, association_id));
create policy member_invoices_insert_contribution on public.member_invoices for insert
  to authenticated
  with check (member_id = (select auth.uid()) and kelmar.is_member_of(association_id)
              and invoice_kind = 'contribution' and status = 'unpaid'
              and dues_rule_id is null and assignment_id is null
              and contribution_campaign_id is not null);
create policy member_invoices_update_finance on public.member_invoices for update
  to authenticated
  using (kelmar.is_finance_manager(association_id))
  with check (kelmar.is_finance_manager(association_id)
              and kelmar.user_in_association(member_id, association_id));
create policy member_invoices_update_own on public.member_invoices for update
  to authenticated
  using (member_id = (select auth.uid()) and kelmar.is_member_of(association_id))
  with check (member_id = (select auth.uid()));

-- Member payments ----------------------------------------------------------------------------------

create sequence public.member_payments_number_seq;

create table public.member_payments (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null,
  member_id uuid not null,
  invoice_id uuid,
  payment_number text not null,
  gateway_provider text default 'manual',
  payment_method text,
  status text not null,
  gross_amount numeric(14,2) not null,
  platform_fee numeric(14,2) default 0,
  gateway_fee numeric(14,2) default 0,
  net_amount_to_association numeric(14,2),
  currency text default 'USD',
  submitted_at timestamptz default now(),
  approved_at timestamptz,
  rejected_at timestamptz,
  paid_at timestamptz,
  external_reference text default '',
  payer_note text,
  rejection_reason text,
  reviewer_id uuid,
  fee_status text default 'accrued',
  settlement_status text,
  created_at timestamptz default now(),
  updated_at timestamptz default now(),
  constraint member_payments_association_id_fkey foreign key (association_id)
    references public.associations (id) on delete cascade,
  constraint member_payments_member_id_fkey foreign key (member_id)
    references public.users (id) on delete cascade,
  constraint member_payments_invoice_id_fkey foreign key (invoice_id)
    references public.member_invoices (id) on delete set null,
  constraint member_payments_reviewer_id_fkey foreign key (reviewer_id)
    references public.users (id) on delete set null,
  constraint member_payments_number_key unique (payment_number),
  constraint member_payments_values check (
    gross_amount >= 0 and coalesce(length(payer_note), 0) <= 2000
    and coalesce(length(payment_method), 0) <= 60
    and coalesce(length(rejection_reason), 0) <= 2000)
);
create index member_payments_association_idx
  on public.member_payments (association_id, submitted_at desc);
create index member_payments_invoice_idx on public.member_payments (invoice_id);
create index member_payments_member_idx on public.member_payments (member_id);

-- Numbers, fees and the settlement state are the backend's for manual payments made by clients.
create or replace function kelmar.member_payments_insert() returns trigger
language plpgsql set search_path = '' as $$
declare
  v_currency text;
begin
  new.payment_number := kelmar.finance_document_number(
    'PMT', new.association_id, nextval('public.member_payments_number_seq'));
  if not kelmar.is_client_request() then
    return new;
  end if;
  select i.currency into v_currency from public.member_invoices i where i.id = new.invoice_id;
  new.currency := coalesce(v_currency, new.currency);
  new.platform_fee := kelmar.finance_platform_fee(new.gross_amount);
  new.net_amount_to_association := greatest(new.gross_amount - new.platform_fee, 0);
  new.gateway_fee := 0;
  new.gateway_provider := 'manual';
  new.fee_status := 'accrued';
  new.settlement_status := case
    when (select s.settlement_mode from public.association_payment_settings s
          where s.association_id = new.association_id) = 'kelmar_receives_first'
    then 'pending' else 'not_applicable' end;
  new.external_reference := '';
  new.approved_at := null;
  new.rejected_at := null;
  new.paid_at := null;
  new.reviewer_id := null;
  new.rejection_reason := null;
  new.submitted_at := now();
  return new;
end
$$;
create trigger member_payments_10_insert before insert on public.member_payments
  for each row execute function kelmar.member_payments_insert();

-- Decisions move a payment from "pending_confirmation" only; re-approving an approved payment
-- changes no status. The member edits the method and note of their own pending payment.
create or replace function kelmar.member_payments_guard() returns trigger
language plpgsql set search_path = '' as $$
begin
  if not kelmar.is_client_request() then
    return new;
  end if;
  new.payment_number := old.payment_number;
  if kelmar.is_finance_manager(old.association_id) then
    if new.status is distinct from old.status
       and (old.status <> 'pending_confirmation' or new.status not in ('approved', 'rejected')) then
      raise exception 'a payment is decided once, from pending confirmation'
        using errcode = '42501';
    end if;
    return new;
  end if;
  if old.status <> 'pending_confirmation'
     or kelmar.changed_columns(to_jsonb(old), to_jsonb(new))
        <@ array['payment_method', 'payer_note', 'updated_at'] is not true then
    raise exception 'only the method and note of a pending payment may change'
      using errcode = '42501';
  end if;
  return new;
end
$$;
create trigger member_payments_30_guard before update on public.member_payments
  for each row execute function kelmar.member_payments_guard();

create policy member_payments_select on public.member_payments for select to authenticated
  using (member_id = (select auth.uid())
         or association_id = (select kelmar.my_finance_reader_association())
         or (select kelmar.is_staff()));
create policy member_payments_insert_manager on public.member_payments for insert
  to authenticated
  with check (kelmar.is_finance_manager(association_id) and status = 'pending_confirmation'
              and exists (select 1 from public.member_invoices i
                          where i.id = member_payments.invoice_id
                            and i.association_id = member_payments.association_id
                            and i.member_id = member_payments.member_id));
create policy member_payments_insert_own on public.member_payments for insert to authenticated
  with check (member_id = (select auth.uid()) and kelmar.is_member_of(association_id)
              and status = 'pending_confirmation'
              and coalesce(gateway_provider, 'manual') = 'manual'
              and exists (select 1 from public.member_invoices i
                          where i.id = member_payments.invoice_id
                            and i.association_id = member_payments.association_id
                            and i.member_id = (select auth.uid())
                            and i.status not in ('paid', 'cancelled')));
create policy member_payments_update_manager on public.member_payments for update
  to authenticated
  using (kelmar.is_finance_manager(association_id))
  with check (kelmar.is_finance_manager(association_id));
create policy member_payments_update_own on public.member_payments for update to authenticated
  using (member_id = (select auth.uid()) and kelmar.is_member_of(association_id))
  with check (member_id = (select auth.uid()));
revoke all on public.member_payments from anon;
revoke delete on public.member_payments from authenticated;
select kelmar.restrict_writes_to_open_associations('public.member_payments');

-- Payment proofs -----------------------------------------------------------------------------------

create table public.payment_proofs (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null,
  payment_id uuid not null,
  invoice_id uuid,
  member_id uuid,
  file_name text,
  file_url text,
  storage_bucket text default 'finance-proofs',
  storage_path text,
  mime_type text,
  file_size bigint,
  status text default 'pending',
  rejection_reason text,
  internal_note text,
  reviewer_id uuid,
  reviewed_at timestamptz,
  uploaded_at timestamptz default now(),
  updated_at timestamptz default now(),
  constraint payment_proofs_association_id_fkey foreign key (association_id)
    references public.associations (id) on delete cascade,
  constraint payment_proofs_payment_id_fkey foreign key (payment_id)
    references public.member_payments (id) on delete cascade,
  constraint payment_proofs_invoice_id_fkey foreign key (invoice_id)
    references public.member_invoices (id) on delete set null,
  constraint payment_proofs_member_id_fkey foreign key (member_id)
    references public.users (id) on delete set null,
  constraint payment_proofs_reviewer_id_fkey foreign key (reviewer_id)
    references public.users (id) on delete set null,
  constraint payment_proofs_values check (
    coalesce(length(file_name), 0) <= 255 and coalesce(length(storage_path), 0) <= 1024
    and coalesce(length(mime_type), 0) <= 255 and coalesce(file_size, 0) >= 0)
);
create index payment_proofs_payment_idx on public.payment_proofs (payment_id);
create index payment_proofs_association_idx
  on public.payment_proofs (association_id, uploaded_at desc);

-- A proof names its payment's invoice and member, in the proofs bucket under the uploader's
-- folder; a pending payment takes one proof.
create or replace function kelmar.payment_proofs_insert() returns trigger
language plpgsql set search_path = '' as $$
declare
  p public.member_payments;
begin
  if not kelmar.is_client_request() then
    return new;
  end if;
  select * into p from public.member_payments where id = new.payment_id for update;
  if p.id is null or p.association_id <> new.association_id then
    raise exception 'payment not found' using errcode = '42501';
  end if;
  if p.status = 'pending_confirmation'
     and exists (select 1 from public.payment_proofs x where x.payment_id = p.id) then
    raise exception 'A payment confirmation is already pending for this invoice.'
      using errcode = '23505';
  end if;
  new.invoice_id := p.invoice_id;
  new.member_id := p.member_id;
  new.status := 'pending';
  new.file_url := null;
  new.reviewer_id := null;
  new.reviewed_at := null;
  new.rejection_reason := null;
  new.internal_note := null;
  new.uploaded_at := now();
  return new;
end
$$;
create trigger payment_proofs_10_insert before insert on public.payment_proofs
  for each row execute function kelmar.payment_proofs_insert();

create policy payment_proofs_select on public.payment_proofs for select to authenticated
  using (member_id = (select auth.uid())
         or association_id = (select kelmar.my_finance_reader_association())
         or (select kelmar.is_staff()));
create policy payment_proofs_insert on public.payment_proofs for insert to authenticated
  with check (
    storage_bucket = 'finance-proofs'
    and storage_path like association_id::text || '/' || (select auth.uid())::text || '/%'
    and exists (select 1 from public.member_payments p
                where p.id = payment_proofs.payment_id
                  and p.association_id = payment_proofs.association_id
                  and p.status = 'pending_confirmation'
                  and (p.member_id = (select auth.uid())
                       or kelmar.is_finance_manager(payment_proofs.association_id))));
create policy payment_proofs_update on public.payment_proofs for update to authenticated
  using (kelmar.is_finance_manager(association_id))
  with check (kelmar.is_finance_manager(association_id) and storage_bucket = 'finance-proofs');
revoke all on public.payment_proofs from anon;
revoke delete on public.payment_proofs from authenticated;
select kelmar.restrict_writes_to_open_associations('public.payment_proofs');

-- Receipts, platform fees and the ledger ------------------------------------------------------------

create sequence public.payment_receipts_number_seq;

create table public.payment_receipts (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null,
  member_id uuid,
  invoice_id uuid,
  payment_id uuid,
  receipt_number text not null,
  amount_paid numeric(14,2),
  platform_fee numeric(14,2),
  gateway_fee numeric(14,2),
  currency text,
  payment_method text,
  transaction_reference text,
  paid_at timestamptz,
  created_at timestamptz default now(),
  constraint payment_receipts_association_id_fkey foreign key (association_id)
    references public.associations (id) on delete cascade,
  constraint payment_receipts_member_id_fkey foreign key (member_id)
    references public.users (id) on delete set null,
  constraint payment_receipts_invoice_id_fkey foreign key (invoice_id)
    references public.member_invoices (id) on delete set null,
  constraint payment_receipts_payment_id_fkey foreign key (payment_id)
    references public.member_payments (id) on delete cascade,
  constraint payment_receipts_number_key unique (receipt_number),
  constraint payment_receipts_payment_key unique (payment_id)
);
create index payment_receipts_member_idx on public.payment_receipts (member_id, paid_at desc);

create or replace function kelmar.payment_receipts_number() returns trigger
language plpgsql set search_path = '' as $$
begin
  new.receipt_number := kelmar.finance_document_number(
    'RCP', new.association_id, nextval('public.payment_receipts_number_seq'));
  return new;
end
$$;
create trigger payment_receipts_10_number before insert on public.payment_receipts
  for each row execute function kelmar.payment_receipts_number();

-- Whether `p` is an approved payment of association `a` (receipts, fees and ledger rows of a
-- payment are written only once it is approved).
create or replace function kelmar.finance_payment_approved(p uuid, a uuid) returns boolean
language sql stable security definer set search_path = '' as $$
  select exists (select 1 from public.member_payments m
                 where m.id = p and m.association_id = a and m.status = 'approved')
$$;
revoke execute on function kelmar.finance_payment_approved(uuid, uuid) from public;
grant execute on function kelmar.finance_payment_approved(uuid, uuid)
  to authenticated, service_role;

create policy payment_receipts_select on public.payment_receipts for select to authenticated
  using (member_id = (select auth.uid())
         or association_id = (select kelmar.my_finance_reader_association())
         or (select kelmar.is_staff()));
create policy payment_receipts_insert on public.payment_receipts for insert to authenticated
  with check (kelmar.is_finance_manager(association_id)
              and kelmar.finance_payment_approved(payment_id, association_id));
revoke all on public.payment_receipts from anon, authenticated;
grant select, insert on public.payment_receipts to authenticated;
select kelmar.restrict_writes_to_open_associations('public.payment_receipts');

create table public.association_platform_fees (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null,
  payment_id uuid not null,
  invoice_id uuid,
  gross_amount numeric(14,2),
  percentage_fee numeric(14,2),
  fixed_fee numeric(14,2) default 0,
  platform_fee numeric(14,2),
  gateway_fee_placeholder numeric(14,2),
  net_amount_to_association numeric(14,2),
  currency text,
  fee_status text default 'accrued',
  collected_at timestamptz,
  created_at timestamptz default now(),
  constraint association_platform_fees_association_id_fkey foreign key (association_id)
    references public.associations (id) on delete cascade,
  constraint association_platform_fees_payment_id_fkey foreign key (payment_id)
    references public.member_payments (id) on delete cascade,
  constraint association_platform_fees_invoice_id_fkey foreign key (invoice_id)
    references public.member_invoices (id) on delete set null,
  constraint association_platform_fees_payment_key unique (payment_id)
);
create index association_platform_fees_association_idx
  on public.association_platform_fees (association_id);

create policy association_platform_fees_select on public.association_platform_fees for select
  to authenticated
  using (association_id = (select kelmar.my_finance_reader_association())
         or (select kelmar.is_staff()));
create policy association_platform_fees_insert on public.association_platform_fees for insert
  to authenticated
  with check (kelmar.is_finance_manager(association_id)
              and kelmar.finance_payment_approved(payment_id, association_id));
revoke all on public.association_platform_fees from anon, authenticated;
grant select, insert on public.association_platform_fees to authenticated;
select kelmar.restrict_writes_to_open_associations('public.association_platform_fees');

create table public.finance_ledger_entries (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null,
  invoice_id uuid,
  payment_id uuid,
  receipt_id uuid,
  entry_type text not null,
  direction text not null,
  amount numeric(14,2) not null,
  currency text,
  description text,
  status text default 'posted',
  occurred_at timestamptz not null default now(),
  created_by uuid,
  metadata jsonb default '{}',
  constraint finance_ledger_entries_association_id_fkey foreign key (association_id)
    references public.associations (id) on delete cascade,
  constraint finance_ledger_entries_invoice_id_fkey foreign key (invoice_id)
    references public.member_invoices (id) on delete set null,
  constraint finance_ledger_entries_payment_id_fkey foreign key (payment_id)
    references public.member_payments (id) on delete set null,
  constraint finance_ledger_entries_receipt_id_fkey foreign key (receipt_id)
    references public.payment_receipts (id) on delete set null,
  constraint finance_ledger_entries_created_by_fkey foreign key (created_by)
    references public.users (id) on delete set null,
  constraint finance_ledger_entries_values check (
    length(entry_type) <= 60 and direction in ('credit', 'debit', 'inflow', 'outflow')
    and coalesce(length(description), 0) <= 1000)
);
create unique index finance_ledger_entries_payment_type_key
  on public.finance_ledger_entries (payment_id, entry_type) where payment_id is not null;
create index finance_ledger_entries_association_idx
  on public.finance_ledger_entries (association_id, occurred_at desc);

create policy finance_ledger_entries_select on public.finance_ledger_entries for select
  to authenticated
  using (association_id = (select kelmar.my_finance_reader_association())
         or (select kelmar.is_staff()));
create policy finance_ledger_entries_insert on public.finance_ledger_entries for insert
  to authenticated
  with check (kelmar.is_finance_manager(association_id)
              and (payment_id is null
                   or kelmar.finance_payment_approved(payment_id, association_id)));
revoke all on public.finance_ledger_entries from anon, authenticated;
grant select, insert on public.finance_ledger_entries to authenticated;
select kelmar.restrict_writes_to_open_associations('public.finance_ledger_entries');

-- Proof files ----------------------------------------------------------------------------------------
-- "<association>/<uploader>/<file>": written only in the caller's own folder of their own
-- association; read (and so signed) by the uploader and the association's finance managers.

create or replace function kelmar.finance_proof_path_mine(p_name text) returns boolean
language sql stable security definer set search_path = '' as $$
  select coalesce((storage.foldername(p_name))[1] = (select kelmar.my_association_id())::text
                  and (storage.foldername(p_name))[2] = auth.uid()::text
                  and array_length(storage.foldername(p_name), 1) = 2
                  and kelmar.caller_can_write(), false)
$$;

create or replace function kelmar.finance_proof_path_managed(p_name text) returns boolean
language sql stable security definer set search_path = '' as $$
  select coalesce((storage.foldername(p_name))[1] = (select kelmar.my_association_id())::text
                  and kelmar.is_finance_manager(kelmar.my_association_id()), false)
$$;

revoke execute on function kelmar.finance_proof_path_mine(text),
  kelmar.finance_proof_path_managed(text) from public;
grant execute on function kelmar.finance_proof_path_mine(text),
  kelmar.finance_proof_path_managed(text) to authenticated, service_role;

create policy finance_proofs_select on storage.objects for select to authenticated
  using (bucket_id = 'finance-proofs'
         and (kelmar.finance_proof_path_mine(name) or kelmar.finance_proof_path_managed(name)));
create policy finance_proofs_insert on storage.objects for insert to authenticated
  with check (bucket_id = 'finance-proofs' and kelmar.finance_proof_path_mine(name));
create policy finance_proofs_update on storage.objects for update to authenticated
  using (bucket_id = 'finance-proofs' and kelmar.finance_proof_path_mine(name))
  with check (bucket_id = 'finance-proofs' and kelmar.finance_proof_path_mine(name));

-- Invoice automation -------------------------------------------------------------------------------

-- A finance notice; a recipient without a login gets none, so that a notice never stops a run.
create or replace function kelmar.finance_notify(p_user uuid, p_association uuid, p_title text,
                                                 p_message text, p_url text, p_data jsonb)
returns void
language sql security definer set search_path = '' as $$
  insert into public.notifications (user_id, association_id, type, title, message, data,
                                    action_url, action_type)
  select p_user, p_association, 'announcement_posted', p_title, p_message,
         coalesce(p_data, '{}'), p_url, 'finance'
  where exists (select 1 from auth.users u where u.id = p_user)
$$;

-- The three steps for one association at `p_now`, in one transaction under a lock on the
-- association: issue the due dues invoices (one cycle per assignment and run), cancel live
-- duplicates of a cycle, and move invoices between "unpaid", "rejected" and "overdue" with their
-- late fees. Returns the counts of what changed.
create or replace function kelmar.run_finance_automation_for(p_association uuid,
                                                             p_now timestamptz)
returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  z text := kelmar.finance_zone(p_association);
  v_currency text;
  v_issued integer := 0;
  v_cancelled integer := 0;
  v_refreshed integer := 0;
begin
  perform pg_advisory_xact_lock(hashtextextended('finance:' || p_association::text, 0));
  select coalesce(nullif(btrim(s.currency), ''), 'USD') into v_currency
    from public.associations s where s.id = p_association;

  -- Issue: one invoice per due assignment, its notice, and the assignment and rule moved on by
  -- one cycle, all set-based.
  with due as (
    select a.id, a.member_id, a.dues_rule_id, a.next_due_at,
           coalesce(nullif(d.title, ''), 'Dues invoice') as title,
           nullif(d.description, '') as description,
           case when a.custom_amount > 0 then a.custom_amount else d.amount end as amount,
           kelmar.finance_advance_date(a.next_due_at, d.frequency, d.custom_cycle_days, z)
             as cycle_end
    from public.dues_assignments a
    join public.dues_rules d on d.id = a.dues_rule_id and d.association_id = p_association
    where a.association_id = p_association and a.status = 'active'
      and a.is_exempt is not true and a.next_due_at <= p_now and d.status = 'active'
      and (d.end_date is null or d.end_date >= a.next_due_at)
      and not exists (select 1 from public.member_invoices i
                      where i.association_id = p_association and i.assignment_id = a.id
                        and i.member_id = a.member_id
                        and i.issued_for_period_start = a.next_due_at)
  ), issued as (
    insert into public.member_invoices (association_id, member_id, dues_rule_id, assignment_id,
                                        title, description, invoice_kind, amount, currency,
                                        due_date, issued_for_period_start,
                                        issued_for_period_end, status, notes, created_by)
    select p_association, due.member_id, due.dues_rule_id, due.id, due.title, due.description,
           'dues', due.amount, v_currency, due.next_due_at, due.next_due_at, due.cycle_end,
           'unpaid', 'Recurring dues invoice', auth.uid()
    from due
    returning id, member_id, dues_rule_id, assignment_id, title, invoice_number,
              issued_for_period_end
  ), noticed as (
    insert into public.notifications (user_id, association_id, type, title, message, data,
                                      action_url, action_type)
    select issued.member_id, p_association, 'announcement_posted', issued.title,
           'A new invoice is now available in your Kelmar finance center.',
           jsonb_build_object('invoice_id', issued.id, 'invoice_number', issued.invoice_number),
           '/member/finance', 'finance'
    from issued
    where exists (select 1 from auth.users u where u.id = issued.member_id)
  ), moved as (
    update public.dues_assignments a
      set next_due_at = issued.issued_for_period_end, last_invoiced_at = p_now,
          last_invoice_id = issued.id, updated_at = p_now
      from issued
      where a.id = issued.assignment_id
  ), rules as (
    update public.dues_rules d
      set last_generated_at = p_now, next_generation_at = n.next_at, updated_at = p_now
      from (select dues_rule_id, max(issued_for_period_end) as next_at from issued
            group by dues_rule_id) n
      where d.id = n.dues_rule_id
  )
  select count(*) into v_issued from issued;

  with ranked as (
    select i.id, i.assignment_id,
           row_number() over (
             partition by i.assignment_id, i.member_id, i.issued_for_period_start
             order by case i.status when 'paid' then 5 when 'pending_confirmation' then 4
                                    when 'overdue' then 3 when 'unpaid' then 2
                                    when 'rejected' then 1 else 0 end desc,
                      i.paid_at asc nulls last, i.created_at asc nulls last, i.id::text) as n
    from public.member_invoices i
    where i.association_id = p_association and i.invoice_kind = 'dues'
      and i.status <> 'cancelled' and i.assignment_id is not null
      and i.issued_for_period_start is not null
  ), cancelled as (
    update public.member_invoices i
      set status = 'cancelled', cancelled_at = p_now, updated_at = p_now,
          notes = 'Cancelled automatically because a duplicate dues invoice existed for the same cycle.'
      from ranked
      where ranked.id = i.id and ranked.n > 1
      returning i.id
  )
  select count(*) into v_cancelled from cancelled;

  with current as (
    select i.id, i.status,
           kelmar.finance_late_start(i.due_date, case when d.id is null then 0
                                                 else coalesce(d.grace_period_days, 0) end, z)
             < p_now as late,
           case when d.id is null then 0::numeric
                else kelmar.finance_late_fee(i.due_date, coalesce(d.grace_period_days, 0),
                                             p_now, d.late_fee_amount, z) end as fee,
           i.late_fee_amount
    from public.member_invoices i
    left join public.dues_rules d on d.id = i.dues_rule_id and i.invoice_kind = 'dues'
    where i.association_id = p_association and i.due_date is not null
      and i.status in ('unpaid', 'rejected', 'overdue', 'pending_confirmation')
  ), changed as (
    update public.member_invoices i
      set status = case when c.status in ('unpaid', 'rejected') and c.late then 'overdue'
                        when c.status = 'overdue' and not c.late then 'unpaid'
                        else c.status end,
          late_fee_amount = case when abs(c.late_fee_amount - c.fee) >= 0.01 then c.fee
                                 else c.late_fee_amount end,
          updated_at = p_now
      from current c
      where c.id = i.id
        and ((c.status in ('unpaid', 'rejected') and c.late)
             or (c.status = 'overdue' and not c.late)
             or abs(c.late_fee_amount - c.fee) >= 0.01)
      returning i.id
  )
  select count(*) into v_refreshed from changed;

  return jsonb_build_object('issued', v_issued, 'cancelled', v_cancelled,
                            'refreshed', v_refreshed);
end
$$;

revoke execute on function kelmar.finance_notify(uuid, uuid, text, text, text, jsonb),
  kelmar.run_finance_automation_for(uuid, timestamptz) from public;
grant execute on function kelmar.run_finance_automation_for(uuid, timestamptz) to service_role;

-- A finance manager's run for their own association, now.
create or replace function public.run_finance_automation() returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  a uuid := kelmar.my_association_id();
begin
  if a is null or not kelmar.is_finance_manager(a) then
    raise exception 'Only the association administrator or treasurer can manage this finance workflow.'
      using errcode = '42501';
  end if;
  if not kelmar.caller_can_write() then
    raise exception 'association is not open' using errcode = '42501';
  end if;
  return kelmar.run_finance_automation_for(a, now());
end
$$;
grant execute on function public.run_finance_automation() to authenticated, service_role;

grant usage on sequence public.member_invoices_number_seq, public.member_payments_number_seq,
  public.payment_receipts_number_seq to authenticated, service_role;

-- Realtime -------------------------------------------------------------------------------------------

select kelmar_meta.enable_realtime('public.dues_rules');
select kelmar_meta.enable_realtime('public.contribution_campaigns');
select kelmar_meta.enable_realtime('public.member_payments');
select kelmar_meta.enable_realtime('public.payment_proofs');
select kelmar_meta.enable_realtime('public.payment_receipts');
select kelmar_meta.enable_realtime('public.finance_ledger_entries');
select kelmar_meta.enable_realtime('public.association_platform_fees');
select kelmar_meta.enable_realtime('public.association_payment_settings');
select kelmar_meta.enable_realtime('public.association_payment_accounts');
